#pragma once

#include "genapi/Number.h"

#include <span>

namespace GenApi {

// The operators and functions of formulas. `onIntegers` serves integer operands in integer arithmetic; an operation
// without `onReals` truncates real operands, and one without `onIntegers` computes in reals.

struct UnaryOperation {
    std::string_view name;
    int64_t (*onIntegers)(int64_t);
    double (*onReals)(double);
};

/// Loosest first. The first three are the lazy operators, which compile to jumps.
enum class Precedence { Choice, Or, And, BitOr, BitXor, BitAnd, Equality, Order, Shift, Sum, Product, Power, Function };

struct BinaryOperation {
    std::string_view name;
    Precedence precedence;
    int64_t (*onIntegers)(int64_t, int64_t);
    double (*onReals)(double, double);

    bool isComparison() const { return precedence == Precedence::Equality || precedence == Precedence::Order; }
};

std::span<const UnaryOperation> unaryOperations();
std::span<const BinaryOperation> binaryOperations();

} // namespace GenApi
