/*
 * Compiles the formulas of one node on first use and evaluates them over the names declared for
 * it. loadProperty only collects declarations; compile turns a formula's text into a Formula and
 * lets resolve give each name an index, making its Symbol when the name is new. An Evaluation then
 * serves those indices through valueOf and runs an Expression's own formula recursively, with the
 * same argument and evaluation number.
 */
#include "genapi/nodes/FormulaScope.h"

#include "genapi/NodeMap.h"
#include "genapi/nodes/Enumeration.h"

namespace GenApi {

class FormulaScope::Evaluation final : public Formula::Variables {
public:
    Evaluation(FormulaScope& scope, bool ignoreCache, std::optional<Number> argument)
        : m_scope(scope), m_number(++scope.m_evaluations), m_options{ignoreCache, scope.m_owner.isFloat()},
          m_argument(argument)
    {}

    Number run(Source& source)
    {
        Formula& formula = m_scope.compile(source);
        const NodeMap::Step step(m_scope.m_owner, formula.size());
        return formula.evaluate(*this);
    }

    Number valueOf(size_t index) override
    {
        Symbol& symbol = *m_scope.m_table->symbols[index];
        // Evaluation numbers start at 1 and a new symbol carries 0, so its first use always works
        // it out. The mark is set only after the work: an Expression that refers to itself enters
        // run again instead of reading an old value.
        if (symbol.lastEvaluation != m_number) {
            const Number value = workOut(symbol);
            symbol.lastValue = m_options.asReal ? value : value.saturated();
            symbol.lastEvaluation = m_number;
        }
        return symbol.lastValue;
    }

private:
    Number workOut(Symbol& symbol)
    {
        switch (symbol.kind) {
        case Symbol::Kind::Value: return symbol.operand.value(m_options);
        case Symbol::Kind::Min: return symbol.operand.node->minimum();
        case Symbol::Kind::Max: return symbol.operand.node->maximum();
        case Symbol::Kind::Inc: return symbol.operand.node->increment();
        case Symbol::Kind::Expression: return run(symbol.expression);
        case Symbol::Kind::Argument: break;
        }
        // A SwissKnife evaluates without an argument, so TO in its formula compiles and fails only
        // here, when its value is needed.
        if (!m_argument)
            m_scope.m_owner.fail("only a converter has TO and FROM");
        return *m_argument;
    }

    FormulaScope& m_scope;
    uint64_t m_number;
    ReadOptions m_options;
    std::optional<Number> m_argument;
};

bool FormulaScope::loadProperty(const Property& property)
{
    if (property.is("pVariable"))
        m_declarations.push_back({property.attribute("Name"), m_owner.use(property.text(), Node::Role::Source)});
    else if (property.is("Constant"))
        m_declarations.push_back({property.attribute("Name"), property.number()});
    else if (property.is("Expression"))
        m_declarations.push_back({property.attribute("Name"), {}, property.element()});
    else
        return false;
    return true;
}

Number FormulaScope::evaluate(Source& formula, bool ignoreCache, std::optional<Number> argument)
{
    return Evaluation(*this, ignoreCache, argument).run(formula);
}

Formula& FormulaScope::compile(Source& source)
{
    if (source.compiled)
        return *source.compiled;

    if (!m_table) {
        // The table points into m_declarations, so none may be added from here on. Where a name is
        // declared twice, emplace keeps the first.
        m_table = std::make_unique<Table>();
        for (const Declaration& declaration : m_declarations)
            m_table->declarations.emplace(declaration.name, &declaration);
    }
    const std::string text = Property(source.element).wholeText();
    const NodeMap::Step step(m_owner, text.size());
    try {
        source.compiled = std::make_unique<Formula>(text, m_owner.isFloat() ? Arithmetic::Real : Arithmetic::Integer,
                                                    [this](std::string_view name) { return resolve(name); });
    } catch (const GenericException& fault) {
        m_owner.fail(fault.what());
    }
    return *source.compiled;
}

std::optional<size_t> FormulaScope::resolve(std::string_view name)
{
    if (const auto known = m_table->indices.find(std::string(name)); known != m_table->indices.end())
        return known->second;
    std::optional<Symbol> symbol = makeSymbol(name);
    if (!symbol)
        return std::nullopt;
    // The index handed to the formula is a position in this list, so symbols may only be appended.
    m_table->symbols.push_back(std::make_unique<Symbol>(std::move(*symbol)));
    return m_table->indices[std::string(name)] = m_table->symbols.size() - 1;
}

std::optional<FormulaScope::Symbol> FormulaScope::makeSymbol(std::string_view name) const
{
    // For Gain.Max, a file may declare either "Gain" or "Gain.Max".
    const size_t dot = name.find('.');
    // The full name is tried first. With only Gain declared, Gain.Max becomes the maximum of
    // Gain's node and Gain.Foo stays unknown; with Gain.Foo itself declared, no such attribute is
    // found and the declared node's value is used.
    auto found = m_table->declarations.find(name);
    const bool declaredInFull = found != m_table->declarations.end();
    if (!declaredInFull)
        found = m_table->declarations.find(name.substr(0, dot));
    // A declaration named TO or FROM takes precedence over the argument.
    if (found == m_table->declarations.end())
        return name == "TO" || name == "FROM" ? std::optional(Symbol{Symbol::Kind::Argument}) : std::nullopt;

    const Declaration& declaration = *found->second;
    if (dot != name.npos && declaration.operand.node) {
        if (auto attribute = makeAttribute(*declaration.operand.node, name.substr(dot + 1)))
            return attribute;
    }
    if (!declaredInFull)
        return std::nullopt;
    if (declaration.expression)
        return Symbol{Symbol::Kind::Expression, {}, {declaration.expression}};
    return Symbol{Symbol::Kind::Value, declaration.operand};
}

std::optional<FormulaScope::Symbol> FormulaScope::makeAttribute(Node& node, std::string_view attribute)
{
    using Kind = Symbol::Kind;
    constexpr std::pair<std::string_view, Kind> Attributes[] = {
        {"Value", Kind::Value}, {"Min", Kind::Min}, {"Max", Kind::Max}, {"Inc", Kind::Inc}};
    for (const auto& [word, kind] : Attributes) {
        if (attribute == word)
            return Symbol{kind, node};
    }

    constexpr std::string_view EntryPrefix = "Entry.";
    // For Mode.Entry.On the attribute is Entry.On, since makeSymbol cuts at the first dot. The
    // symbol then refers to the entry On itself, whatever the enumeration is set to.
    if (auto* enumeration = dynamic_cast<Enumeration*>(&node); enumeration && attribute.starts_with(EntryPrefix)) {
        if (EnumEntry* entry = enumeration->findEntry(attribute.substr(EntryPrefix.size())))
            return Symbol{Kind::Value, *entry};
    }
    return std::nullopt;
}

} // namespace GenApi
