#include "qxsdk/utils/Crc.h"

#include <array>
#include <span>

namespace Korva::Utils {

namespace {

template <class Word, Word ReflectedPolynomial>
Word reflectedCrc(Word crc, std::span<const uint8_t> data)
{
    static constexpr auto table = [] {
        std::array<Word, 256> remainders{};
        for (size_t byte = 0; byte < remainders.size(); ++byte) {
            auto remainder = static_cast<Word>(byte);
            for (int bit = 0; bit < 8; ++bit)
                remainder = (remainder >> 1) ^ (remainder & 1 ? ReflectedPolynomial : 0);
            remainders[byte] = remainder;
        }
        return remainders;
    }();

    for (const uint8_t byte : data)
        crc = table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
    return crc;
}

} // namespace

uint16_t crc16(uint16_t initial, const uint8_t* data, uint64_t length)
{
    return reflectedCrc<uint16_t, 0xA001>(initial, {data, length});
}

uint32_t crc32(uint32_t initial, const uint8_t* data, uint64_t length)
{
    return ~reflectedCrc<uint32_t, 0xEDB88320>(~initial, {data, length});
}

uint32_t crc32(const uint8_t* data, uint64_t length)
{
    return crc32(0, data, length);
}

} // namespace Korva::Utils
