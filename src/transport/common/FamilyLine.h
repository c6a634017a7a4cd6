#pragma once

#include "log/Log.h"

namespace Korva::KRGenTL {

/// Logs a line of a family's table of texts: a format that is not a literal, given the arguments that its slot of the
/// table names. A family leaves out a line with a null format, and leaves out an argument by naming no conversion
/// for it; such extra arguments are read by nobody.
template <class... Arguments>
void logFamilyLineAt(DUzEre::CallSite site, int priority, const char* format, Arguments... arguments)
{
    if (format == nullptr)
        return;
    if constexpr (sizeof...(Arguments) == 0) {
        QX_LOG_AT(site, priority, "%s", format);
    } else {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        QX_LOG_AT(site, priority, format, arguments...);
#pragma GCC diagnostic pop
    }
}

template <class... Arguments>
void logFamilyLine(int priority, const char* format, Arguments... arguments)
{
    logFamilyLineAt(DUzEre::CallSite(), priority, format, arguments...);
}

} // namespace Korva::KRGenTL
