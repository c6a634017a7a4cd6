#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace GenApi {

/// What flows between nodes and through formulas: a 64-bit integer, kept exact, or a real.
class Number {
public:
    constexpr Number() : m_integer(0), m_isReal(false) {}
    constexpr Number(int64_t value) : m_integer(value), m_isReal(false) {}
    constexpr Number(double value) : m_real(value), m_isReal(true) {}

    /// The bounds of a node that has none.
    static constexpr Number lowest() { return std::numeric_limits<double>::lowest(); }
    static constexpr Number highest() { return std::numeric_limits<double>::max(); }

    /// A whole text: decimal, 0x-hexadecimal or real, with an optional sign. Integers up to 2^64 - 1 wrap around.
    static std::optional<Number> parse(std::string_view text);

    bool isReal() const { return m_isReal; }
    bool isTrue() const { return m_isReal ? m_real != 0 : m_integer != 0; }
    double real() const { return m_isReal ? m_real : static_cast<double>(m_integer); }

    /// Both throw OutOfRangeException for a real that no 64-bit integer holds.
    int64_t rounded() const;
    int64_t truncated() const;
    /// Rounded, or the nearer end of the 64-bit range.
    int64_t saturated() const;

    /// Whether this is the end of its type's range, which stands for "no limit".
    bool isUnbounded() const;

    std::string text() const;

    friend bool operator==(Number a, Number b)
    {
        return a.m_isReal || b.m_isReal ? a.real() == b.real() : a.m_integer == b.m_integer;
    }

    friend bool operator<(Number a, Number b)
    {
        return a.m_isReal || b.m_isReal ? a.real() < b.real() : a.m_integer < b.m_integer;
    }

private:
    union {
        int64_t m_integer;
        double m_real;
    };
    bool m_isReal;
};

struct Range {
    Number min = Number::lowest();
    Number max = Number::highest();
};

// Addresses and formulas wrap around as a device's own arithmetic does; signed overflow would be undefined.

constexpr int64_t wrappingAdd(int64_t a, int64_t b)
{
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

constexpr int64_t wrappingMultiply(int64_t a, int64_t b)
{
    return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}

constexpr int64_t wrappingNegate(int64_t a)
{
    return wrappingMultiply(a, -1);
}

/// Hexadecimal digits, with or without 0x, as chunk and event ids are written.
std::optional<uint64_t> parseHex(std::string_view text);

} // namespace GenApi
