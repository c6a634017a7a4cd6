#include "genapi/Operations.h"

#include "genapi/Exception.h"

#include <cmath>
#include <functional>

namespace GenApi {

namespace {

template <typename T>
T divisor(T value)
{
    if (value == 0)
        throw OutOfRangeException("Division by zero in a formula");
    return value;
}

int64_t divide(int64_t a, int64_t b)
{
    return b == -1 ? wrappingNegate(a) : a / divisor(b);
}

int64_t modulo(int64_t a, int64_t b)
{
    return b == -1 ? 0 : a % divisor(b);
}

int64_t power(int64_t base, int64_t exponent)
{
    if (exponent < 0)
        return divisor(base) == -1 ? (exponent % 2 ? -1 : 1) : base == 1;
    int64_t result = 1;
    for (; exponent; exponent >>= 1, base = wrappingMultiply(base, base)) {
        if (exponent & 1)
            result = wrappingMultiply(result, base);
    }
    return result;
}

int64_t shiftLeft(int64_t value, int64_t count)
{
    return count < 0 || count > 63 ? 0 : value << count;
}

int64_t shiftRight(int64_t value, int64_t count)
{
    return value >> (count < 0 || count > 63 ? 63 : count);
}

double roundToDigits(double value, double digits)
{
    const double scale = std::pow(10.0, digits);
    return std::round(value * scale) / scale;
}

template <typename T>
T sign(T value)
{
    return (value > 0) - (value < 0);
}

int64_t unchanged(int64_t value)
{
    return value;
}

template <typename Function, typename T>
T call(T a, T b)
{
    return Function{}(a, b);
}

template <typename Function>
constexpr BinaryOperation comparison(std::string_view name, Precedence precedence)
{
    return {name, precedence, call<Function, int64_t>, call<Function, double>};
}

constexpr UnaryOperation UnaryOperations[] = {
    {"-", wrappingNegate, [](double x) { return -x; }},
    {"+", unchanged, [](double x) { return x; }},
    {"~", [](int64_t x) { return ~x; }, nullptr},
    {"!", [](int64_t x) -> int64_t { return x == 0; }, [](double x) -> double { return x == 0; }},
    {"NEG", wrappingNegate, [](double x) { return -x; }},
    {"SGN", sign<int64_t>, sign<double>},
    {"ABS", [](int64_t x) { return x < 0 ? wrappingNegate(x) : x; }, [](double x) { return std::abs(x); }},
    {"TRUNC", unchanged, [](double x) { return std::trunc(x); }},
    {"FLOOR", unchanged, [](double x) { return std::floor(x); }},
    {"CEIL", unchanged, [](double x) { return std::ceil(x); }},
    {"ROUND", unchanged, [](double x) { return std::round(x); }},
    {"SQRT", nullptr, [](double x) { return std::sqrt(x); }},
    {"EXP", nullptr, [](double x) { return std::exp(x); }},
    {"LN", nullptr, [](double x) { return std::log(x); }},
    {"LG", nullptr, [](double x) { return std::log10(x); }},
    {"SIN", nullptr, [](double x) { return std::sin(x); }},
    {"COS", nullptr, [](double x) { return std::cos(x); }},
    {"TAN", nullptr, [](double x) { return std::tan(x); }},
    {"ASIN", nullptr, [](double x) { return std::asin(x); }},
    {"ACOS", nullptr, [](double x) { return std::acos(x); }},
    {"ATAN", nullptr, [](double x) { return std::atan(x); }},
};

constexpr BinaryOperation BinaryOperations[] = {
    {"|", Precedence::BitOr, call<std::bit_or<>, int64_t>, nullptr},
    {"^", Precedence::BitXor, call<std::bit_xor<>, int64_t>, nullptr},
    {"&", Precedence::BitAnd, call<std::bit_and<>, int64_t>, nullptr},
    comparison<std::equal_to<>>("=", Precedence::Equality),
    comparison<std::equal_to<>>("==", Precedence::Equality),
    comparison<std::not_equal_to<>>("<>", Precedence::Equality),
    comparison<std::not_equal_to<>>("!=", Precedence::Equality),
    comparison<std::less<>>("<", Precedence::Order),
    comparison<std::greater<>>(">", Precedence::Order),
    comparison<std::less_equal<>>("<=", Precedence::Order),
    comparison<std::greater_equal<>>(">=", Precedence::Order),
    {"<<", Precedence::Shift, shiftLeft, nullptr},
    {">>", Precedence::Shift, shiftRight, nullptr},
    {"+", Precedence::Sum, wrappingAdd, call<std::plus<>, double>},
    {"-", Precedence::Sum, [](int64_t a, int64_t b) { return wrappingAdd(a, wrappingNegate(b)); },
     call<std::minus<>, double>},
    {"*", Precedence::Product, wrappingMultiply, call<std::multiplies<>, double>},
    {"/", Precedence::Product, divide, [](double a, double b) { return a / divisor(b); }},
    {"%", Precedence::Product, modulo, [](double a, double b) { return std::fmod(a, divisor(b)); }},
    {"**", Precedence::Power, power, [](double a, double b) { return std::pow(a, b); }},
    {"ROUND", Precedence::Function, nullptr, roundToDigits},
};

} // namespace

std::span<const UnaryOperation> unaryOperations()
{
    return UnaryOperations;
}

std::span<const BinaryOperation> binaryOperations()
{
    return BinaryOperations;
}

} // namespace GenApi
