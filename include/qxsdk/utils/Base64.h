#pragma once

#include "qxsdk/CxxStandard.h"
#include "qxsdk/export.h"

/// Base64 as in RFC 4648, with padding and without line breaks.
namespace Korva::Utils {

/// The room that base64Encode needs for n bytes, the terminator included.
QX_API int base64EncodeLen(int n);
/// Writes the text and a terminator; returns the bytes written, the terminator included.
QX_API int base64Encode(char* out, const char* in, int n);

/// The room that base64Decode needs for this text, the terminator included.
QX_API int base64DecodeLen(const char* in);
/// Decodes up to the first character outside the alphabet, and adds a terminator; returns the bytes before it.
QX_API int base64Decode(char* out, const char* in);

} // namespace Korva::Utils
