#pragma once

#include "core/parameters/InternalParameterNode.h"

#include <optional>

// An integer feature that holds an address can also be read and written as text.

namespace Korva::GenICam {

/// Whether the node is an integer that is shown as an IP or MAC address, or in hexadecimal.
bool isAddress(const CInternalParameterNode& node);

/// The most significant byte comes first.
Infra::CString dottedText(uint32_t address);

/// Four numbers of 0 to 255 with dots between them; whatever follows is ignored.
std::optional<uint32_t> parseDotted(const Infra::CString& text);

} // namespace Korva::GenICam
