#include "genapi/nodes/FormulaNodes.h"

#include <cmath>

namespace GenApi {

namespace {

/// A converter's own bound can miss that of a float behind it by a rounding error, and must be accepted all the same.
Number snapToBounds(Number raw, Node& target)
{
    for (const Number bound : {target.minimum(), target.maximum()}) {
        if (std::abs(raw.real() - bound.real()) <= std::abs(bound.real()) * 1e-12)
            return bound;
    }
    return raw;
}

Number plus(Number number, int64_t step)
{
    return number.isReal() ? Number(number.real() + static_cast<double>(step)) : wrappingAdd(number.rounded(), step);
}

} // namespace

void FormulaNode::loadProperty(const Property& property)
{
    if (!m_scope.loadProperty(property))
        Node::loadProperty(property);
}

EAccessMode FormulaNode::unlessDataIsMissing(EAccessMode mode)
{
    // Variables on a branch that is not taken do not matter, so only an evaluation can tell.
    try {
        if (usesAttachedData() && IsReadable(mode))
            readValue({});
    } catch (const AccessException&) {
        return NA;
    } catch (const OutOfRangeException&) {
        // The data is there; reading the value will report what is wrong with it.
    }
    return mode;
}

void SwissKnife::loadProperty(const Property& property)
{
    if (property.is("Formula"))
        m_formula.element = property.element();
    else
        FormulaNode::loadProperty(property);
}

void Converter::loadProperty(const Property& property)
{
    if (property.is("FormulaTo"))
        m_to.element = property.element();
    else if (property.is("FormulaFrom"))
        m_from.element = property.element();
    else if (property.is("pValue"))
        m_target = &use(property.text(), Role::Source);
    else if (property.is("Slope"))
        m_slope = property.oneOf<Slope>({{"Increasing", Slope::Increasing},
                                         {"Decreasing", Slope::Decreasing},
                                         {"Varying", Slope::Varying},
                                         {"Automatic", Slope::Automatic}});
    else
        FormulaNode::loadProperty(property);
}

void Converter::finishLoading()
{
    require(m_target, "pValue");
    require(m_to.element, "FormulaTo");
    require(m_from.element, "FormulaFrom");
}

Number Converter::readValue(ReadOptions options)
{
    return m_scope.evaluate(m_from, options.ignoreCache, m_target->value({options.ignoreCache, isFloat()}));
}

void Converter::writeValue(Number number, bool verify)
{
    const Number raw = m_scope.evaluate(m_to, false, number);
    m_target->assign(verify && m_target->isFloat() ? snapToBounds(raw, *m_target) : raw, verify);
}

std::optional<Number> Converter::convertBound(Number raw)
{
    if (raw.isUnbounded())
        return std::nullopt;
    try {
        const Number bound = m_scope.evaluate(m_from, false, raw);
        return std::isfinite(bound.real()) ? std::optional(bound) : std::nullopt;
    } catch (const OutOfRangeException&) {
        return std::nullopt; // Like a frame rate at the period 0.
    }
}

Number Converter::reachableBound(Number bound, int64_t inwards, const Range& raw)
{
    const auto isReachable = [&](Number number) {
        const Number converted = m_scope.evaluate(m_to, false, number);
        return !(converted < raw.min || raw.max < converted);
    };
    if (isFloat() || bound.isUnbounded())
        return bound;
    try {
        const Number neighbour = plus(bound, inwards);
        return !isReachable(bound) && isReachable(neighbour) ? neighbour : bound;
    } catch (const GenericException&) {
        return bound; // A converter that is only read need not have a usable FormulaTo.
    }
}

Range Converter::range()
{
    // Where no bound can be given here, the node behind still verifies the converted value.
    if (m_slope == Slope::Varying)
        return {};

    const Number rawMin = m_target->minimum();
    const Number rawMax = m_target->maximum();
    std::optional<Number> low = convertBound(rawMin);
    std::optional<Number> high = convertBound(rawMax);

    bool decreasing = m_slope == Slope::Decreasing;
    if (m_slope == Slope::Automatic) {
        // With only one end known, its neighbour shows the direction.
        const auto first = low || !high ? low : convertBound(plus(rawMax, -1));
        const auto second = high || !low ? high : convertBound(plus(rawMin, 1));
        if (!first || !second || (*first == *second && rawMin != rawMax))
            return {};
        decreasing = *second < *first;
    }
    if (decreasing)
        std::swap(low, high);
    return {reachableBound(low.value_or(Number::lowest()), 1, {rawMin, rawMax}),
            reachableBound(high.value_or(Number::highest()), -1, {rawMin, rawMax})};
}

} // namespace GenApi
