#include "transport/common/Failure.h"

#include "qxsdk/infra/Error.h"

#include <cstdarg>
#include <cstdio>

namespace Korva::KRGenTL {

bool reportFailure(DUzEre::CallSite site, int priority, int code, const char* format, ...)
{
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);

    QX_LOG_AT(site, priority, "%s", text);
    Infra::setErrMsg(code, text);
    Infra::setLastError(code);
    return false;
}

} // namespace Korva::KRGenTL
