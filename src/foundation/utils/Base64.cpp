#include "qxsdk/utils/Base64.h"

#include "foundation/utils/Text.h"

#include <cstdint>

namespace Korva::Utils {

namespace {

constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string_view leadingDigits(const char* in)
{
    const std::string_view text = textOf(in);
    return text.substr(0, text.find_first_not_of(alphabet));
}

} // namespace

int base64EncodeLen(int n)
{
    return static_cast<int>((int64_t{n} + 2) / 3 * 4 + 1);
}

int base64Encode(char* out, const char* in, int n)
{
    int written = 0;
    for (int left = n; left > 0; left -= 3) {
        const int taken = std::min(left, 3);
        uint32_t group = 0;
        for (int i = 0; i < 3; ++i)
            group = group << 8 | (i < taken ? static_cast<uint8_t>(*in++) : 0);
        for (int i = 0; i < 4; ++i)
            out[written++] = i <= taken ? alphabet[group >> (18 - 6 * i) & 0x3F] : '=';
    }
    out[written] = '\0';
    return written + 1;
}

int base64DecodeLen(const char* in)
{
    return static_cast<int>((leadingDigits(in).size() + 3) / 4 * 3 + 1);
}

int base64Decode(char* out, const char* in)
{
    int written = 0;
    uint32_t bits = 0;
    int bitCount = 0;
    for (const char digit : leadingDigits(in)) {
        bits = bits << 6 | static_cast<uint32_t>(alphabet.find(digit));
        bitCount += 6;
        if (bitCount >= 8) {
            bitCount -= 8;
            out[written++] = static_cast<char>(bits >> bitCount);
        }
    }
    out[written] = '\0';
    return written;
}

} // namespace Korva::Utils
