/*
 * Turns feature values into the text of a configuration file and back. Both directions choose by
 * the type of the node and pass a getter, and for writing a setter, to one template: read()
 * fetches and spells a value, write() compares it with the present one and sets it only if they
 * differ. Numbers go through std::to_chars, std::from_chars and std::to_string of integers, which
 * keep the locale out.
 */
#include "core/config/FeatureText.h"

#include "core/config/XmlText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <limits>

namespace Korva::GenICam {

using Node = CInternalParameterNode;

namespace {

constexpr int Decimals = 5;
// One unit of the last of the `Decimals`; the two have to be changed together.
constexpr double LastDecimal = 0.00001;
constexpr double FloatTolerance = 0.001;

/// What is too large for the type becomes its limit, for the feature to refuse.
template <class Number>
Number leadingNumber(std::string_view text)
{
    const std::string digits = condensed(text);
    // std::from_chars takes a minus sign but no plus. It stops at the first character that does
    // not fit, so "12abc" gives 12, and without digits the 0 from above remains.
    const char* first = digits.data() + (digits.starts_with('+') ? 1 : 0);
    Number number = 0;
    if (std::from_chars(first, digits.data() + digits.size(), number).ec == std::errc::result_out_of_range)
        return digits.starts_with('-') ? std::numeric_limits<Number>::lowest() : std::numeric_limits<Number>::max();
    return number;
}

// An unsigned value above the int64_t range is spelled as a negative number, and the cast in
// textToValue() turns it back: 2^64 - 1 is written as "-1".
std::string spell(std::integral auto value)
{
    return std::to_string(static_cast<int64_t>(value));
}

std::string spell(double value)
{
    // Room for the longest double: a sign, 309 digits, the point and 5 decimals make 316
    // characters.
    char text[std::numeric_limits<double>::max_exponent10 + Decimals + 4];
    return {text, std::to_chars(text, std::end(text), value, std::chars_format::fixed, Decimals).ptr};
}

std::string spell(const Infra::CString& value)
{
    return value.str();
}

template <class Value>
std::string read(const Node& node, bool (Node::*get)(Value&) const)
{
    Value value{};
    return (node.*get)(value) ? spell(value) : std::string();
}

/// Rounding to the file's decimals can carry a value that was at its limit beyond it.
bool setRoundedFloat(Node& node, double value)
{
    double maximum = 0;
    double minimum = 0;
    // A maximum of 0.666666 is saved as "0.66667". That lies 0.000004 above the limit, less than
    // one last decimal, so the limit is written. A wanted 0.7 is too far off and goes to the
    // camera unchanged, for it to refuse.
    const double allowed = node.getFloatMaxMin(maximum, minimum) ? std::max(minimum, std::min(value, maximum)) : value;
    return node.setFloatValue(std::abs(allowed - value) < LastDecimal ? allowed : value);
}

template <class Value, class Setter>
bool write(Node& node, bool (Node::*get)(Value&) const, Setter set, const Value& wanted)
{
    Value present{};
    // A feature that has the value already counts as a success without a call to the setter, even
    // if it could not be written now. One that cannot be read is simply written.
    if (node.isReadable() && (node.*get)(present)) {
        if constexpr (std::is_floating_point_v<Value>) {
            if (std::abs(present - wanted) <= FloatTolerance)
                return true;
        } else if (present == wanted) {
            return true;
        }
    }
    return std::invoke(set, node, wanted);
}

} // namespace

std::string valueToText(const Node& node)
{
    if (!node.isValid() || !node.isReadable())
        return {};

    switch (node.getType()) {
    case featureTypeInt: return read(node, &Node::getIntValue);
    case featureTypeFloat: return read(node, &Node::getFloatValue);
    case featureTypeEnum: return read(node, &Node::getEnumValue);
    case featureTypeBool: return read(node, &Node::getBoolValue);
    case featureTypeString: return read(node, &Node::getStringValue);
    default: return {};
    }
}

bool textToValue(Node node, const std::string& text)
{
    if (text.empty() || !node.isValid())
        return false;

    switch (node.getType()) {
    case featureTypeInt: return write(node, &Node::getIntValue, &Node::setIntValue, textToInteger(text));
    case featureTypeFloat: return write(node, &Node::getFloatValue, setRoundedFloat, leadingNumber<double>(text));
    case featureTypeEnum:
        return write(node, &Node::getEnumValue, &Node::setEnumValue, static_cast<uint64_t>(textToInteger(text)));
    case featureTypeBool: return write(node, &Node::getBoolValue, &Node::setBoolValue, condensed(text) == "1");
    // Text is taken as it is, with its blanks; numbers and booleans are condensed first.
    case featureTypeString: return write(node, &Node::getStringValue, &Node::setStringValue, Infra::CString(text));
    default: return true;
    }
}

int64_t textToInteger(std::string_view text)
{
    return leadingNumber<int64_t>(text);
}

} // namespace Korva::GenICam
