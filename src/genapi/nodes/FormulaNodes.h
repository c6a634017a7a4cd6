#pragma once

#include "genapi/nodes/FormulaScope.h"

namespace GenApi {

class FormulaNode : public Node {
public:
    using Node::Node;

protected:
    void loadProperty(const Property& property) override;
    /// NA instead of `mode` while the formula needs a chunk or an event that is not there.
    EAccessMode unlessDataIsMissing(EAccessMode mode);

    FormulaScope m_scope{*this};
};

/// The kinds SwissKnife and IntSwissKnife: a read-only formula.
class SwissKnife : public FormulaNode {
public:
    using FormulaNode::FormulaNode;

private:
    void loadProperty(const Property& property) override;
    void finishLoading() override { require(m_formula.element, "Formula"); }
    EAccessMode ownAccess() override { return unlessDataIsMissing(RO); }
    Number readValue(ReadOptions options) override { return m_scope.evaluate(m_formula, options.ignoreCache); }

    FormulaScope::Source m_formula;
};

/// The kinds Converter and IntConverter: another node's value, through one formula for each direction.
class Converter : public FormulaNode {
public:
    using FormulaNode::FormulaNode;

private:
    enum class Slope { Increasing, Decreasing, Varying, Automatic };

    void loadProperty(const Property& property) override;
    void finishLoading() override;
    EAccessMode ownAccess() override { return unlessDataIsMissing(m_target->access()); }
    Number readValue(ReadOptions options) override;
    void writeValue(Number value, bool verify) override;
    Number readMinimum() override { return range().min; }
    Number readMaximum() override { return range().max; }
    Node* target() const override { return m_target; }

    Range range();
    /// Nothing for a bound that is none, or where the formula has no result.
    std::optional<Number> convertBound(Number raw);
    /// Integer division can give a bound that converts back to just outside `raw`; then its neighbour is the bound.
    Number reachableBound(Number bound, int64_t inwards, const Range& raw);

    FormulaScope::Source m_to;
    FormulaScope::Source m_from;
    Node* m_target = nullptr;
    Slope m_slope = Slope::Automatic;
};

} // namespace GenApi
