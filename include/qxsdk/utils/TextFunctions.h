#pragma once

#include "qxsdk/export.h"

#include <cstddef>

namespace Korva::Utils {

/// The C library's snprintf.
extern QX_API int (*snprintf)(char* buffer, size_t size, const char* format, ...);

/// Compares like strcmp, without regard to the case of ASCII letters.
extern QX_API int (*stricmp)(const char* left, const char* right);

} // namespace Korva::Utils
