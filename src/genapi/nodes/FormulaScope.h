#pragma once

#include "genapi/Formula.h"
#include "genapi/nodes/Node.h"

#include <memory>
#include <unordered_map>

namespace GenApi {

/// The names that the formulas of one node can use: its variables, constants and expressions, and TO or FROM.
/// Within one evaluation each is worked out at most once, so an uncached register shows one value throughout.
class FormulaScope {
public:
    /// A formula that is compiled when it is first needed; most never are.
    struct Source {
        pugi::xml_node element;
        std::unique_ptr<Formula> compiled;
    };

    explicit FormulaScope(Node& owner) : m_owner(owner) {}

    /// Takes a pVariable, Constant or Expression; false for any other property.
    bool loadProperty(const Property& property);

    /// `argument` is the value of TO and FROM, in a converter.
    Number evaluate(Source& formula, bool ignoreCache, std::optional<Number> argument = std::nullopt);

private:
    class Evaluation;

    struct Declaration {
        std::string_view name;
        Operand operand;
        /// Empty unless it is an Expression.
        pugi::xml_node expression;
    };

    struct Symbol {
        enum class Kind { Value, Min, Max, Inc, Expression, Argument };

        Kind kind;
        Operand operand;
        Source expression;
        Number lastValue;
        uint64_t lastEvaluation = 0;
    };

    /// Built with the first compilation.
    struct Table {
        std::unordered_map<std::string_view, const Declaration*> declarations;
        std::unordered_map<std::string, size_t> indices;
        /// Compiling an expression adds symbols while others are being evaluated.
        std::vector<std::unique_ptr<Symbol>> symbols;
    };

    Formula& compile(Source& source);
    std::optional<size_t> resolve(std::string_view name);
    std::optional<Symbol> makeSymbol(std::string_view name) const;
    static std::optional<Symbol> makeAttribute(Node& node, std::string_view attribute);

    Node& m_owner;
    std::vector<Declaration> m_declarations;
    std::unique_ptr<Table> m_table;
    uint64_t m_evaluations = 0;
};

} // namespace GenApi
