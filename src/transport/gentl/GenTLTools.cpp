/*
 * Small helpers for byte order, subnet masks, address texts and elapsed time. The conversions and
 * the mask check depend on the mode of the byte-order setting, which is fixed when the object is
 * built.
 */
#include "transport/gentl/GenTLTools.h"

#include "foundation/utils/NeverDestroyed.h"
#include "qxsdk/infra/Time.h"

#include <cstdio>

namespace Korva::KRGenTL {

struct ByteOrderHolder {
    ByteOrder order;
};

ByteOrder& ByteOrder::instance()
{
    static NeverDestroyed<ByteOrderHolder> holder;
    return holder->order;
}

uint16_t ByteOrder::toBigEndian16(uint16_t value) const
{
    return m_mode == 1 ? value : __builtin_bswap16(value);
}

uint32_t ByteOrder::toBigEndian32(uint32_t value) const
{
    return m_mode == 1 ? value : __builtin_bswap32(value);
}

uint64_t ByteOrder::toBigEndian64(uint64_t value) const
{
    return m_mode == 1 ? value : __builtin_bswap64(value);
}

uint16_t ByteOrder::toLittleEndian16(uint16_t value) const
{
    return m_mode == 0 ? value : __builtin_bswap16(value);
}

uint32_t ByteOrder::toLittleEndian32(uint32_t value) const
{
    return m_mode == 0 ? value : __builtin_bswap32(value);
}

uint64_t ByteOrder::toLittleEndian64(uint64_t value) const
{
    return m_mode == 0 ? value : __builtin_bswap64(value);
}

bool isValidSubnetMask(const ByteOrder& order, uint32_t mask)
{
    // In mode 0, 0x00FFFFFF becomes 0xFFFFFF00: 24 leading ones, and shifting them out leaves 0,
    // so it is valid. 0xFF00FF00 after the swap has 8, but 0x00FF0000 remains, so it is refused.
    // All ones are handled apart, since __builtin_clz(0) and a shift by 32 are undefined.
    const uint32_t bits = order.mode() == 1 ? mask : __builtin_bswap32(mask);
    const int leadingOnes = bits == UINT32_MAX ? 32 : __builtin_clz(~bits);
    // Below the leading ones, only zeros.
    const uint32_t rest = leadingOnes == 32 ? 0 : bits << leadingOnes;
    return leadingOnes >= 8 && rest == 0;
}

char* ipToString(uint32_t address, char* buffer, size_t size)
{
    if (buffer == nullptr || size < 16)
        return nullptr;
    std::snprintf(buffer, size, "%d.%d.%d.%d", static_cast<int>(address >> 24),
                  static_cast<int>((address >> 16) & 0xFF), static_cast<int>((address >> 8) & 0xFF),
                  static_cast<int>(address & 0xFF));
    return buffer;
}

// The difference is unsigned: an end before the start wraps to a huge number.
uint64_t getElapsedMicroseconds(std::optional<uint64_t> start, std::optional<uint64_t> end)
{
    const uint64_t from = start ? *start : Infra::CTime::getCurrentMicroSecond();
    const uint64_t to = end ? *end : Infra::CTime::getCurrentMicroSecond();
    return to - from;
}

} // namespace Korva::KRGenTL
