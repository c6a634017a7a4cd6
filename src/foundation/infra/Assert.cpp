#include "qxsdk/infra/Assert.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace Korva::Infra::Detail {

void assertionFailed(const char* expression, const char* function, const char* file, long line)
{
    assertionFailedMsg(expression, nullptr, function, file, line);
}

void assertionFailedMsg(const char* expression, const char* message, const char* function, const char* file, long line)
{
    const int error = errno;
    std::fprintf(stderr, "***** Internal Program Error - assertion (%s) failed in %s: %s(%ld)%s%s\n", expression,
                 function, file, line, message ? ": " : "", message ? message : "");
    errno = error;
    std::perror(expression);
    std::abort();
}

} // namespace Korva::Infra::Detail
