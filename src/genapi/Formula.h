#pragma once

#include "genapi/Number.h"

#include <functional>
#include <vector>

namespace GenApi {

enum class Arithmetic { Integer, Real };

/// A formula, compiled for a stack machine so that evaluating it neither recurses nor, after the first time, allocates.
class Formula {
public:
    /// Gives the index of a variable, or nothing for a name that is not one.
    using Resolver = std::function<std::optional<size_t>(std::string_view name)>;

    class Variables {
    public:
        virtual Number valueOf(size_t index) = 0;

    protected:
        ~Variables() = default;
    };

    struct Instruction {
        enum class Kind : uint8_t { Push, Load, Apply1, Apply2, Jump, JumpIfFalse };

        Kind kind;
        /// A variable, a row of the operation tables, or the instruction to jump to.
        size_t index = 0;
        Number constant;
    };

    /// Throws RuntimeException for bad syntax, an unknown name or excessive nesting.
    Formula(std::string_view text, Arithmetic arithmetic, const Resolver& resolver);

    /// Asks only for the variables on the branches taken. `variables` may evaluate this same formula again.
    /// Throws OutOfRangeException for a division by zero.
    Number evaluate(Variables& variables);

    size_t size() const { return m_code.size(); }

private:
    std::vector<Instruction> m_code;
    std::vector<Number> m_stack;
    Arithmetic m_arithmetic;
};

} // namespace GenApi
