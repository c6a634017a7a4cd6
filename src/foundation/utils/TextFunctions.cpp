#include "qxsdk/utils/TextFunctions.h"

#include <cstdio>

namespace Korva::Utils {

namespace {

int lowerCase(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

int compareIgnoringCase(const char* left, const char* right)
{
    while (*left && lowerCase(*left) == lowerCase(*right)) {
        ++left;
        ++right;
    }
    return lowerCase(*left) - lowerCase(*right);
}

} // namespace

int (*snprintf)(char*, size_t, const char*, ...) = std::snprintf;
int (*stricmp)(const char*, const char*) = compareIgnoringCase;

} // namespace Korva::Utils
