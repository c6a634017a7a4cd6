#pragma once

#include "transport/contract/TLInfo.h"

#include <cstdint>
#include <string>

namespace Korva::GenICam {

/// The text that names a device of a technology throughout the library. An entry that the record lacks counts as empty.
std::string composeCameraKey(const KRGenTL::CTLInfo& device, uint32_t technologyNumber);

/// The same, but empty, with a log line, for a record without vendor or serial number.
std::string generateKey(const KRGenTL::CTLInfo& device, uint32_t technologyNumber);

} // namespace Korva::GenICam
