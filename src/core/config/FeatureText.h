#pragma once

#include "core/parameters/InternalParameterNode.h"

#include <string>

// Values as a configuration file spells them, which is the same under every locale.

namespace Korva::GenICam {

/// An enumeration gives its number, a boolean "1" or "0", a float five decimals. Empty for a feature that cannot be
/// read, or has no value.
std::string valueToText(const CInternalParameterNode& node);

/// Writes the value unless the feature has it already, a float to within 0.001. True if it has it afterwards, or is of
/// a kind that has no value.
bool textToValue(CInternalParameterNode node, const std::string& text);

/// The decimal number with which the text begins; 0 if there is none.
int64_t textToInteger(std::string_view text);

} // namespace Korva::GenICam
