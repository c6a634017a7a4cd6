#include "genapi/Number.h"

#include "genapi/Exception.h"

#include <charconv>
#include <cmath>

namespace GenApi {

namespace {

constexpr double TwoToThe63 = 9223372036854775808.0;

template <typename T, typename... Base>
std::optional<T> parseWhole(std::string_view text, Base... base)
{
    T value{};
    const char* last = text.data() + text.size();
    const auto [end, error] = std::from_chars(text.data(), last, value, base...);
    return error == std::errc() && end == last ? std::optional(value) : std::nullopt;
}

bool hasHexPrefix(std::string_view text)
{
    return text.starts_with("0x") || text.starts_with("0X");
}

int64_t toInteger(double whole)
{
    if (!(whole >= -TwoToThe63 && whole < TwoToThe63))
        throw OutOfRangeException(Number(whole).text() + " does not fit a 64-bit integer");
    return static_cast<int64_t>(whole);
}

} // namespace

std::optional<uint64_t> parseHex(std::string_view text)
{
    return parseWhole<uint64_t>(text.substr(hasHexPrefix(text) ? 2 : 0), 16);
}

std::optional<Number> Number::parse(std::string_view text)
{
    const bool negative = text.starts_with('-');
    if (negative || text.starts_with('+'))
        text.remove_prefix(1);

    if (const auto bits = hasHexPrefix(text) ? parseHex(text) : parseWhole<uint64_t>(text, 10))
        return static_cast<int64_t>(negative ? 0 - *bits : *bits);
    if (const auto real = parseWhole<double>(text); real && !std::isnan(*real))
        return negative ? -*real : *real;
    return std::nullopt;
}

int64_t Number::rounded() const
{
    return m_isReal ? toInteger(std::round(m_real)) : m_integer;
}

int64_t Number::truncated() const
{
    return m_isReal ? toInteger(std::trunc(m_real)) : m_integer;
}

int64_t Number::saturated() const
{
    if (m_isReal && std::abs(m_real) >= TwoToThe63)
        return m_real < 0 ? INT64_MIN : INT64_MAX;
    return rounded();
}

bool Number::isUnbounded() const
{
    return m_isReal ? !(std::abs(m_real) < highest().real()) : m_integer == INT64_MIN || m_integer == INT64_MAX;
}

std::string Number::text() const
{
    char buffer[32];
    char* last = buffer + sizeof buffer;
    return {buffer, (m_isReal ? std::to_chars(buffer, last, m_real) : std::to_chars(buffer, last, m_integer)).ptr};
}

} // namespace GenApi
