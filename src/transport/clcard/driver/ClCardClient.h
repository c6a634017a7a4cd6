#pragma once

#include <cstdint>
#include <memory>
#include <optional>

namespace Korva::KRGenTL {

/// What keeps the memory of a buffer that PCIE_CL_getBuffer handed out readable, also after its device is closed; null
/// when the driver keeps none. Nothing for a buffer that is not out, as when its device has been closed since.
std::optional<std::shared_ptr<const void>> clCardBufferMemory(uint64_t handle, uint64_t address);

} // namespace Korva::KRGenTL
