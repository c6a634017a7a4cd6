#include "genapi/Formula.h"

#include "genapi/Exception.h"
#include "genapi/Limits.h"
#include "genapi/Operations.h"

#include <algorithm>
#include <numbers>

namespace GenApi {

namespace {

using Kind = Formula::Instruction::Kind;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isWordCharacter(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '.';
}

bool startsNumber(std::string_view text)
{
    return !text.empty() && (isDigit(text[0]) || text[0] == '.');
}

/// The length of the number, name or operator at the start of a text that is not empty.
size_t tokenLength(std::string_view text)
{
    if (!isWordCharacter(text[0])) {
        for (const std::string_view pair : {"**", "<<", ">>", "<=", ">=", "<>", "==", "!=", "&&", "||"}) {
            if (text.starts_with(pair))
                return 2;
        }
        return 1;
    }

    const bool decimal = startsNumber(text) && !text.starts_with("0x") && !text.starts_with("0X");
    const auto isExponentSign = [&](size_t at) {
        return decimal && (text[at] == '-' || text[at] == '+') && (text[at - 1] == 'e' || text[at - 1] == 'E');
    };
    size_t length = 1;
    while (length < text.size() && (isWordCharacter(text[length]) || isExponentSign(length)))
        ++length;
    return length;
}

template <typename Operation>
std::optional<size_t> findOperation(std::span<const Operation> table, std::string_view name)
{
    const auto row = std::ranges::find(table, name, &Operation::name);
    return row == table.end() ? std::nullopt : std::optional<size_t>(row - table.begin());
}

Precedence tighter(Precedence precedence)
{
    return static_cast<Precedence>(static_cast<int>(precedence) + 1);
}

/// Precedence climbing; each step appends the code that leaves its value on the stack.
class Compiler {
public:
    Compiler(std::string_view text, const Formula::Resolver& resolver) : m_rest(text), m_resolver(resolver) {}

    std::vector<Formula::Instruction> compile()
    {
        advance();
        expression(Precedence::Choice);
        if (!m_token.empty())
            fail("unexpected", m_token);
        return std::move(m_code);
    }

private:
    [[noreturn]] static void fail(const char* fault, std::string_view token)
    {
        throw RuntimeException(std::string("Bad formula: ") + fault + " '" + std::string(token.substr(0, 64)) + "'");
    }

    std::string_view advance()
    {
        const std::string_view previous = m_token;
        m_rest.remove_prefix(std::min(m_rest.find_first_not_of(" \t\r\n"), m_rest.size()));
        m_token = m_rest.substr(0, m_rest.empty() ? 0 : tokenLength(m_rest));
        m_rest.remove_prefix(m_token.size());
        return previous;
    }

    bool accept(std::string_view token)
    {
        if (m_token != token)
            return false;
        advance();
        return true;
    }

    void expect(std::string_view token)
    {
        if (!accept(token))
            fail("missing", token);
    }

    size_t emit(Kind kind, size_t index = 0, Number constant = {})
    {
        m_code.push_back({kind, index, constant});
        return m_code.size() - 1;
    }

    void push(Number constant) { emit(Kind::Push, 0, constant); }

    /// Everything that binds at least as tightly as `loosest`.
    void expression(Precedence loosest)
    {
        if (++m_depth > Limits::FormulaDepth)
            fail("nested too deeply at", m_token);
        operand();
        while (lazyOperator(loosest) || binaryOperator(loosest)) {
        }
        --m_depth;
    }

    bool binaryOperator(Precedence loosest)
    {
        const auto row = findOperation(binaryOperations(), m_token);
        if (!row)
            return false;
        const Precedence precedence = binaryOperations()[*row].precedence;
        if (precedence < loosest || precedence == Precedence::Function)
            return false;
        advance();
        expression(precedence == Precedence::Power ? precedence : tighter(precedence));
        emit(Kind::Apply2, *row);
        return true;
    }

    bool lazyOperator(Precedence loosest)
    {
        if (loosest <= Precedence::And && accept("&&")) {
            branch([&] { truthOf(tighter(Precedence::And)); }, [&] { push(int64_t{0}); });
        } else if (loosest <= Precedence::Or && accept("||")) {
            branch([&] { push(int64_t{1}); }, [&] { truthOf(tighter(Precedence::Or)); });
        } else if (loosest == Precedence::Choice && accept("?")) {
            branch([&] { expression(Precedence::Choice); },
                   [&] {
                       expect(":");
                       expression(Precedence::Choice);
                   });
        } else {
            return false;
        }
        return true;
    }

    /// Chooses by the value on top of the stack.
    void branch(auto whenTrue, auto whenFalse)
    {
        const size_t toFalse = emit(Kind::JumpIfFalse);
        whenTrue();
        const size_t toEnd = emit(Kind::Jump);
        m_code[toFalse].index = m_code.size();
        whenFalse();
        m_code[toEnd].index = m_code.size();
    }

    void truthOf(Precedence loosest)
    {
        expression(loosest);
        branch([&] { push(int64_t{1}); }, [&] { push(int64_t{0}); });
    }

    void operand()
    {
        const std::string_view token = advance();
        if (token.empty()) {
            fail("an operand is missing at", "the end");
        } else if (token == "(") {
            expression(Precedence::Choice);
            expect(")");
        } else if (startsNumber(token)) {
            number(token);
        } else if (!isWordCharacter(token[0])) {
            expression(Precedence::Power);
            apply(Kind::Apply1, findOperation(unaryOperations(), token), token);
        } else if (accept("(")) {
            function(token);
        } else {
            name(token);
        }
    }

    void number(std::string_view token)
    {
        const auto value = Number::parse(token);
        if (!value)
            fail("bad number", token);
        push(*value);
    }

    void function(std::string_view token)
    {
        expression(Precedence::Choice);
        if (accept(",")) {
            expression(Precedence::Choice);
            apply(Kind::Apply2, findOperation(binaryOperations(), token), token);
        } else {
            apply(Kind::Apply1, findOperation(unaryOperations(), token), token);
        }
        expect(")");
    }

    void apply(Kind kind, std::optional<size_t> row, std::string_view token)
    {
        if (!row)
            fail("unknown operation", token);
        emit(kind, *row);
    }

    void name(std::string_view token)
    {
        if (const auto variable = m_resolver(token))
            emit(Kind::Load, *variable);
        else if (token == "PI")
            push(std::numbers::pi);
        else if (token == "E")
            push(std::numbers::e);
        else
            fail("unknown name", token);
    }

    std::string_view m_token;
    std::string_view m_rest;
    const Formula::Resolver& m_resolver;
    std::vector<Formula::Instruction> m_code;
    int m_depth = 0;
};

Number apply(const UnaryOperation& operation, Arithmetic arithmetic, Number x)
{
    const bool integral = arithmetic == Arithmetic::Integer && !x.isReal();
    if (!operation.onReals || (integral && operation.onIntegers))
        return operation.onIntegers(x.truncated());
    const Number result = operation.onReals(x.real());
    return integral ? result.truncated() : result;
}

Number apply(const BinaryOperation& operation, Arithmetic arithmetic, Number a, Number b)
{
    const bool integral = (arithmetic == Arithmetic::Integer || operation.isComparison()) && !a.isReal() && !b.isReal();
    if (!operation.onReals || (integral && operation.onIntegers))
        return operation.onIntegers(a.truncated(), b.truncated());
    const Number result = operation.onReals(a.real(), b.real());
    return integral || operation.isComparison() ? result.truncated() : result;
}

} // namespace

Formula::Formula(std::string_view text, Arithmetic arithmetic, const Resolver& resolver)
    : m_code(Compiler(text, resolver).compile()), m_arithmetic(arithmetic)
{}

Number Formula::evaluate(Variables& variables)
{
    // A nested evaluation of this formula finds the member empty and uses a stack of its own.
    std::vector<Number> stack = std::move(m_stack);
    const auto pop = [&] {
        const Number top = stack.back();
        stack.pop_back();
        return top;
    };

    for (size_t next = 0; next < m_code.size();) {
        const Instruction& instruction = m_code[next++];
        switch (instruction.kind) {
        case Kind::Push: stack.push_back(instruction.constant); break;
        case Kind::Load: stack.push_back(variables.valueOf(instruction.index)); break;
        case Kind::Apply1:
            stack.back() = apply(unaryOperations()[instruction.index], m_arithmetic, stack.back());
            break;
        case Kind::Apply2: {
            const Number right = pop();
            stack.back() = apply(binaryOperations()[instruction.index], m_arithmetic, stack.back(), right);
            break;
        }
        case Kind::Jump: next = instruction.index; break;
        case Kind::JumpIfFalse: next = pop().isTrue() ? next : instruction.index; break;
        }
    }

    const Number result = pop();
    m_stack = std::move(stack);
    return m_arithmetic == Arithmetic::Integer ? result.truncated() : result;
}

} // namespace GenApi
