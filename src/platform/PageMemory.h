#pragma once

#include <cstdint>
#include <memory>

namespace Korva::Platform {

/// Zeroed memory that begins at a page and is mapped already: left to a receiving thread, its page faults would cost
/// the first frames packets. Null when there is none.
std::shared_ptr<uint8_t> allocatePages(size_t bytes);

/// Zeroed memory that begins at a page, whose pages the system gives only as they are first written: none is touched
/// here. Null when there is none.
std::shared_ptr<uint8_t> reservePages(size_t bytes);

/// The bytes of the machine's memory.
uint64_t machineMemory();

} // namespace Korva::Platform
