#pragma once

#include "qxsdk/driver/pcie_cl.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>

namespace Korva::KRGenTL {

/// What keeps the memory of a buffer that PCIE_CL_getBuffer handed out readable, also after its device is closed; null
/// when the driver keeps none. Nothing for a buffer that is not out, as when its device has been closed since.
std::optional<std::shared_ptr<const void>> clCardBufferMemory(uint64_t handle, uint64_t address);

/// PCIE_CL_getEventBuffer for the port's own message thread, which also ends, as on a closed port, as soon as `cancel`
/// asks it to: a disconnect then waits for no fetch's time-out.
int32_t clCardGetEventBuffer(uint64_t handle, CLCardEventBuffer& buffer, uint32_t timeoutMs,
                             const std::stop_token& cancel);

} // namespace Korva::KRGenTL
