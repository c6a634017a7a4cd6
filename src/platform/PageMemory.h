#pragma once

#include <cstdint>
#include <memory>

namespace Korva::Platform {

/// Zeroed memory that begins at a page and is mapped already: left to a receiving thread, its page faults would cost
/// the first frames packets. Null when there is none.
std::shared_ptr<uint8_t> allocatePages(size_t bytes);

} // namespace Korva::Platform
