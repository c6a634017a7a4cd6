/*
 * Register kinds that show their bytes as a number. WordRegister supplies whole words in the right
 * byte order, and the two kinds derived from it override the value and limit hooks of Node to
 * interpret such a word.
 */
#pragma once

#include "genapi/nodes/Register.h"

namespace GenApi {

/// A register of up to 8 bytes, seen as one word.
class WordRegister : public Register {
public:
    using Register::Register;

protected:
    void loadProperty(const Property& property) override;

    size_t wordSize();
    uint64_t readWord(bool ignoreCache);
    void writeWord(uint64_t word);
    std::endian byteOrder() const { return m_byteOrder; }

private:
    std::endian m_byteOrder = std::endian::little;
};

/// The kinds IntReg, MaskedIntReg and StructEntry.
class IntegerRegister : public WordRegister {
public:
    using WordRegister::WordRegister;

private:
    struct Field {
        // Counted from the least significant bit, whatever the byte order.
        int shift;
        int width;

        /// Before shifting.
        uint64_t mask() const { return ~uint64_t{0} >> (64 - width); }
    };

    void loadProperty(const Property& property) override;
    Number readValue(ReadOptions options) override;
    void writeValue(Number value, bool verify) override;
    Number readMinimum() override;
    Number readMaximum() override;

    // Worked out at each use, because the word size may depend on another node.
    Field field();

    // As numbered in the description; unset means the word's outermost bit at that end.
    std::optional<int64_t> m_lsb;
    std::optional<int64_t> m_msb;
    bool m_isSigned = false;
};

/// The kind FloatReg: IEEE 754 in 4 or 8 bytes.
class FloatRegister : public WordRegister {
public:
    using WordRegister::WordRegister;

private:
    Number readValue(ReadOptions options) override;
    void writeValue(Number value, bool verify) override;
    Number readMinimum() override { return -readMaximum().real(); }
    Number readMaximum() override;

    bool isSingle();
};

} // namespace GenApi
