#pragma once

#include <cstdint>

namespace Korva::Memory {

/// Allocations whose failure a caller answers in its own words rather than by passing std::bad_alloc on. Each asks
/// here first, so that the tests can make it fail and show what the failure leaves behind.
enum class FallibleAllocation : uint8_t {
    eventSignals,       ///< a camera's subscribers and threads, with its callbacks on the device
    deviceSignals,      ///< the subscribers of a transport device
    imageConvertBuffer, ///< the buffer into which the Java binding converts a handle's frames
};

/// Throws std::bad_alloc in place of the allocation when it is to fail.
void beforeAllocating(FallibleAllocation allocation);

/// For the tests: the next `count` allocations of the kind fail. Answers how many failures were still due.
unsigned failAllocations(FallibleAllocation allocation, unsigned count);

} // namespace Korva::Memory
