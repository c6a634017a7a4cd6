/*
 * Turns a printf-style failure into one text that is first logged and then recorded as the calling
 * thread's last error, so that a caller can report and return false in one statement. The two
 * entry points differ only in the log that they write to.
 */
#include "transport/common/Failure.h"

#include "qxsdk/infra/Error.h"
#include "qxsdk/infra/PrintLog.h"

#include <array>
#include <cstdarg>
#include <cstdio>

namespace Korva::KRGenTL {
namespace {

using Text = std::array<char, 1024>;

Text formatted(const char* format, va_list arguments)
{
    Text text;
    // A longer text is cut to 1023 characters and still ends with a zero.
    std::vsnprintf(text.data(), text.size(), format, arguments);
    return text;
}

bool record(int code, const Text& text)
{
    Infra::setErrMsg(code, text.data());
    Infra::setLastError(code);
    return false;
}

} // namespace

bool reportFailure(DUzEre::CallSite site, int priority, int code, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const Text text = formatted(format, arguments);
    va_end(arguments);

    QX_LOG_AT(site, priority, "%s", text.data());
    return record(code, text);
}

bool printFailure(const char* file, const char* function, int line, int code, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const Text text = formatted(format, arguments);
    va_end(arguments);

    Infra::logFilter(Infra::logLevelError, "Unknown", file, function, line, "Unknown", "%s", text.data());
    return record(code, text);
}

} // namespace Korva::KRGenTL
