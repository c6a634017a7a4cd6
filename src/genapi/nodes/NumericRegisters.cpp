/*
 * Turns the bytes of a register into integers and floating-point numbers, and back. Both kinds go
 * through one 64-bit word: readWord and writeWord size it by the register's Length, apply the byte
 * order and leave cache and port to Register. The integer kind then cuts a bit field out of the
 * word or merges one into it, while the float kind reinterprets the word's bits.
 */
#include "genapi/nodes/NumericRegisters.h"

#include <algorithm>

namespace GenApi {

void WordRegister::loadProperty(const Property& property)
{
    if (property.is("Endianess"))
        m_byteOrder =
            property.oneOf<std::endian>({{"BigEndian", std::endian::big}, {"LittleEndian", std::endian::little}});
    else
        Register::loadProperty(property);
}

size_t WordRegister::wordSize()
{
    // A Length above 8 already throws in length(). Zero has to be refused as well, because field()
    // would then arrive at a shift of -1.
    const size_t size = length(sizeof(uint64_t));
    if (size == 0)
        fail("its Length is 0");
    return size;
}

uint64_t WordRegister::readWord(bool ignoreCache)
{
    uint8_t buffer[sizeof(uint64_t)] = {};
    const MutableBytes bytes(buffer, wordSize());
    read(bytes, ignoreCache);
    return decodeUnsigned(bytes, m_byteOrder);
}

void WordRegister::writeWord(uint64_t word)
{
    uint8_t buffer[sizeof(uint64_t)];
    const MutableBytes bytes(buffer, wordSize());
    encodeUnsigned(word, bytes, m_byteOrder);
    write(bytes);
}

void IntegerRegister::loadProperty(const Property& property)
{
    if (property.is("Sign"))
        m_isSigned = property.oneOf<bool>({{"Unsigned", false}, {"Signed", true}});
    else if (property.is("Bit"))
        m_lsb = m_msb = property.integer();
    else if (property.is("LSB"))
        m_lsb = property.integer();
    else if (property.is("MSB"))
        m_msb = property.integer();
    else
        WordRegister::loadProperty(property);
}

IntegerRegister::Field IntegerRegister::field()
{
    const int bits = static_cast<int>(wordSize()) * 8;

    // In a big-endian register, bit 0 is the most significant one.
    const auto position = [&](std::optional<int64_t> bit, int fallback) {
        // The fallbacks are already counted from the least significant end, so they bypass the
        // conversion. In a 2-byte big-endian register, LSB 15 and MSB 8 become 0 and 7, which
        // gives shift 0 and width 8.
        if (!bit)
            return fallback;
        // Together with the limit of 8 bytes, this keeps the width within 1 to 64, as mask() needs
        // for a valid shift.
        if (*bit < 0 || *bit >= bits)
            fail("its bit " + std::to_string(*bit) + " lies outside the register");
        return static_cast<int>(byteOrder() == std::endian::big ? bits - 1 - *bit : *bit);
    };
    // Some files swap LSB and MSB, which can only mean the same bits.
    const int lsb = position(m_lsb, 0);
    const int msb = position(m_msb, bits - 1);
    return {std::min(lsb, msb), std::abs(msb - lsb) + 1};
}

Number IntegerRegister::readValue(ReadOptions options)
{
    const Field bits = field();
    const uint64_t raw = readWord(options.ignoreCache) >> bits.shift & bits.mask();
    // Sign extension: a signed 4-bit field that holds 0b1110 has its top bit set, so the bits
    // above it are filled with ones and the result is -2.
    const bool negative = m_isSigned && raw >> (bits.width - 1);
    return static_cast<int64_t>(negative ? raw | ~bits.mask() : raw);
}

void IntegerRegister::writeValue(Number number, bool)
{
    const Field bits = field();
    const bool writeOnly = isWriteOnly();
    uint64_t word = (static_cast<uint64_t>(number.rounded()) & bits.mask()) << bits.shift;
    // A field narrower than the word must leave its neighbours alone: with shift 4 and width 4,
    // writing 0xA over 0x1234 gives 0x12A4. A write-only register cannot be read for this, so the
    // other bits come from the word remembered for its address, which starts as 0.
    if (static_cast<size_t>(bits.width) < wordSize() * 8)
        word |= (writeOnly ? lastWritten() : readWord(false)) & ~(bits.mask() << bits.shift);
    writeWord(word);
    // Reached only if the write did not throw, so a failed write leaves the remembered word as it
    // was.
    if (writeOnly)
        lastWritten() = word;
}

Number IntegerRegister::readMinimum()
{
    // For 8 signed bits, the mask 0xFF is halved to 0x7F, whose complement is -128.
    return m_isSigned ? static_cast<int64_t>(~(field().mask() >> 1)) : 0;
}

Number IntegerRegister::readMaximum()
{
    // 8 bits give 127 if signed and 255 if not. An unsigned field of 64 bits is capped, since its
    // upper half does not fit into int64_t.
    return static_cast<int64_t>(std::min<uint64_t>(field().mask() >> (m_isSigned ? 1 : 0), INT64_MAX));
}

bool FloatRegister::isSingle()
{
    const size_t size = wordSize();
    if (size != sizeof(float) && size != sizeof(double))
        fail("its Length is neither 4 nor 8");
    return size == sizeof(float);
}

Number FloatRegister::readValue(ReadOptions options)
{
    const bool single = isSingle();
    const uint64_t word = readWord(options.ignoreCache);
    return single ? double{std::bit_cast<float>(static_cast<uint32_t>(word))} : std::bit_cast<double>(word);
}

void FloatRegister::writeValue(Number number, bool)
{
    // In 4 bytes the value is rounded to the nearest precision of a float, so 0.1 does not read
    // back as the same double.
    writeWord(isSingle() ? std::bit_cast<uint32_t>(static_cast<float>(number.real()))
                         : std::bit_cast<uint64_t>(number.real()));
}

Number FloatRegister::readMaximum()
{
    return isSingle() ? double{std::numeric_limits<float>::max()} : Number::highest();
}

} // namespace GenApi
