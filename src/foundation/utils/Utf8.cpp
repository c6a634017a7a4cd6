#include "qxsdk/utils/Encoding.h"

#include <bit>
#include <cstring>

namespace Korva::Utils {

namespace {

/// The 31-bit form of RFC 2279.
constexpr int longestSequence = 6;
constexpr uint32_t smallestValue[longestSequence + 1] = {0, 0, 0x80, 0x800, 0x10000, 0x200000, 0x4000000};

struct Sequence {
    int length; ///< As the lead byte announces it; 0 if that is no lead byte.
    uint32_t value;
};

Sequence startSequence(uint8_t lead)
{
    const int ones = std::countl_one(lead);
    if (ones == 1 || ones > longestSequence)
        return {0, 0};
    return {ones == 0 ? 1 : ones, lead & (0x7Fu >> ones)};
}

/// Gathers the bits of the continuation bytes; false at the first byte that is none.
bool finishSequence(Sequence& sequence, const uint8_t* bytes)
{
    for (int i = 1; i < sequence.length; ++i) {
        if ((bytes[i] & 0xC0) != 0x80)
            return false;
        sequence.value = sequence.value << 6 | (bytes[i] & 0x3F);
    }
    return true;
}

} // namespace

int utf8_mbtowc(uint16_t* wc, const uint8_t* s, int n)
{
    if (n < 1)
        return -1;
    Sequence sequence = startSequence(*s);
    if (sequence.length == 0 || sequence.length > n || !finishSequence(sequence, s) ||
        sequence.value < smallestValue[sequence.length])
        return -1;
    *wc = static_cast<uint16_t>(sequence.value);
    return sequence.length;
}

int utf8_wctomb(uint8_t* s, uint16_t wc, int n)
{
    if (!s)
        return 0;
    const int length = wc < smallestValue[2] ? 1 : wc < smallestValue[3] ? 2 : 3;
    if (length > n)
        return -1;
    for (int i = length - 1; i > 0; --i, wc >>= 6)
        s[i] = 0x80 | (wc & 0x3F);
    constexpr uint8_t leadMarks[] = {0x00, 0xC0, 0xE0};
    s[0] = static_cast<uint8_t>(leadMarks[length - 1] | wc);
    return length;
}

int utf8_mbstowcs(uint16_t* dst, const uint8_t* src, int n)
{
    int written = 0;
    for (int read = 0; read < n && src[read] != 0;) {
        const int length = utf8_mbtowc(dst + written, src + read, n - read);
        written += length > 0 ? 1 : 0;
        read += length > 0 ? length : 1;
    }
    return written;
}

int utf8_wcstombs(uint8_t* dst, const uint16_t* src, int n)
{
    int written = 0;
    for (; written < n && *src != 0; ++src) {
        if (const int length = utf8_wctomb(dst + written, *src, n - written); length > 0)
            written += length;
    }
    return written;
}

uint16_t GetUnicodeFromUtf8(const char* s, int* length)
{
    constexpr size_t longest = 3;
    Sequence sequence = startSequence(static_cast<uint8_t>(*s));
    if (static_cast<size_t>(sequence.length) > strnlen(s, longest))
        sequence = {0, 0};
    finishSequence(sequence, reinterpret_cast<const uint8_t*>(s));
    *length = sequence.length;
    return static_cast<uint16_t>(sequence.value);
}

} // namespace Korva::Utils
