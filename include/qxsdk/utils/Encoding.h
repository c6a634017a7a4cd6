#pragma once

#include "qxsdk/CxxStandard.h"
#include "qxsdk/export.h"

#include <cstdint>

/// Conversions between UTF-8, UCS-2, code page 936 (GBK, a superset of GB 2312) and Windows-1252. None depends on the
/// locale, and any thread may call them. The code pages are those of the system's iconv.
namespace Korva::Utils {

/// Decodes one sequence of at most n bytes, keeping the low 16 bits. Returns its length, or -1 if it is invalid.
QX_API int utf8_mbtowc(uint16_t* wc, const uint8_t* s, int n);
/// Encodes one value in at most n bytes. Returns the length, -1 if it does not fit, or 0 for a null s.
QX_API int utf8_wctomb(uint8_t* s, uint16_t wc, int n);
/// Converts a terminated text, reading at most n bytes and skipping invalid ones. Returns the values written; adds
/// no terminator.
QX_API int utf8_mbstowcs(uint16_t* dst, const uint8_t* src, int n);
/// Converts a terminated text, writing at most n bytes and dropping the values that do not fit. Returns the bytes
/// written; adds no terminator.
QX_API int utf8_wcstombs(uint8_t* dst, const uint16_t* src, int n);
/// The first character, of one to three bytes, and its length; 0 and 0 if the text does not start with one. A
/// sequence that another character interrupts gives the bits read so far, and the length that its lead announced.
QX_API uint16_t GetUnicodeFromUtf8(const char* s, int* length);

/// Decodes one character of code page 936. Returns the bytes consumed, or -1 for an unmapped pair or n below 1.
QX_API int char2uni(const uint8_t* s, int n, uint16_t* out);
/// Encodes one value in code page 936: U+0001 to U+00FF as that byte, and some characters that the code page lacks
/// as a related one. Returns the bytes written, or -1 if it is unmapped or needs more than n.
QX_API int uni2char(uint16_t wc, uint8_t* out, int n);
/// Clears max values of out, and converts up to the first unmapped pair. Returns the values written.
QX_API int Gb2312ToUni(const char* in, uint16_t* out, int max);
/// Clears size bytes of out, and converts at most count values, as far as they fit before a terminator. Returns the
/// characters converted, or 0 if one is unmapped.
QX_API int UniTGb2312(const uint16_t* in, int count, char* out, int size);
/// Returns the bytes written, at most size; a terminator follows them if there is room.
QX_API int Gb2312TUtf8(const char* in, uint8_t* out, int size);
/// Reads at most n bytes; writes and returns as UniTGb2312.
QX_API int utf8TGb2312(const uint8_t* in, char* out, int n, int size);

/// Converts n bytes, without a terminator; the first undefined byte and all after it become zero bytes. Returns 0,
/// -1 for a null or empty input, or the size needed if outSize is less, and then writes nothing.
QX_API int cp1252_to_utf8(uint8_t* out, int outSize, const uint8_t* in, int n);

} // namespace Korva::Utils
