#pragma once

#include "qxsdk/CxxStandard.h"
#include "qxsdk/export.h"

#include <cstddef>
#include <cstdint>

namespace Korva::Utils {

/// The C library's snprintf.
extern QX_API int (*snprintf)(char* buffer, size_t size, const char* format, ...);

/// Compares like strcmp, without regard to the case of ASCII letters.
extern QX_API int (*stricmp)(const char* left, const char* right);

/// Formats as much as fits before a terminator, and returns the length of what the buffer then holds.
[[gnu::format(printf, 3, 4)]] QX_API int snprintf_x(char* buffer, int size, const char* format, ...);

/// Copies at most n characters, as far as they fit before a terminator, and returns how many.
QX_API uint64_t strncpy(char* destination, uint64_t destinationSize, const char* source, uint64_t n);

/// Appends at most n characters, as far as they fit before a terminator. Returns how many were allowed, which is more
/// than were appended if the source is shorter.
QX_API uint64_t strncat(char* destination, uint64_t destinationSize, const char* source, uint64_t n);

/// The IPv4 address a.b.c.d, with a in the most significant byte of the value.
union tagQxSIpAddress {
    uint32_t value;
    uint8_t bytes[4];
};

/// Writes the dotted form, cut to fit, and returns the buffer.
QX_API char* ipToString(tagQxSIpAddress ip, char* buffer, uint64_t size);
/// Reads the dotted form; numbers that are missing count as 0.
QX_API tagQxSIpAddress stringToIp(const char* text);

} // namespace Korva::Utils
