#include "qxsdk/utils/TextFunctions.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>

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

int snprintf_x(char* buffer, int size, const char* format, ...)
{
    if (size <= 0)
        return 0;
    buffer[0] = '\0';
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(buffer, static_cast<size_t>(size), format, arguments);
    va_end(arguments);
    return static_cast<int>(std::strlen(buffer));
}

uint64_t strncpy(char* destination, uint64_t destinationSize, const char* source, uint64_t n)
{
    if (destinationSize == 0)
        return 0;
    const size_t length = strnlen(source, std::min(destinationSize - 1, n));
    std::memmove(destination, source, length);
    destination[length] = '\0';
    return length;
}

uint64_t strncat(char* destination, uint64_t destinationSize, const char* source, uint64_t n)
{
    if (destinationSize == 0)
        return 0;
    destination[destinationSize - 1] = '\0';
    const size_t length = std::strlen(destination);
    strncpy(destination + length, destinationSize - length, source, n);
    return std::min(n, destinationSize - length - 1);
}

char* ipToString(tagQxSIpAddress ip, char* buffer, uint64_t size)
{
    const auto byte = [&](int shift) { return static_cast<int>(ip.value >> shift & 0xFF); };
    snprintf_x(buffer, static_cast<int>(std::min<uint64_t>(size, INT_MAX)), "%d.%d.%d.%d", byte(24), byte(16), byte(8),
               byte(0));
    return buffer;
}

tagQxSIpAddress stringToIp(const char* text)
{
    int numbers[4] = {};
    if (text)
        std::sscanf(text, "%d.%d.%d.%d", &numbers[0], &numbers[1], &numbers[2], &numbers[3]);
    uint32_t value = 0;
    for (const int number : numbers)
        value = value << 8 | static_cast<uint8_t>(number);
    return {value};
}

} // namespace Korva::Utils
