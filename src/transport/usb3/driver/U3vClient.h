#pragma once

#include <cstdint>
#include <memory>

namespace Korva::KRGenTL {

/// Keeps the memory of a buffer that U3V_getBuffer handed out alive, also beyond a stop or a close. Null for a buffer
/// that is not out.
std::shared_ptr<void> u3vBufferKeeper(uint64_t handle, uint64_t record);

} // namespace Korva::KRGenTL
