#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace Korva::Platform {

/// Zeroed memory that begins at a page and is mapped already, for sharing with a driver. Null when there is none.
inline std::shared_ptr<uint8_t> allocatePages(size_t bytes)
{
    constexpr std::align_val_t page{4096};
    auto* memory = static_cast<uint8_t*>(::operator new(bytes, page, std::nothrow));
    if (memory == nullptr)
        return nullptr;
    std::memset(memory, 0, bytes);
    return {memory, [](uint8_t* pages) { ::operator delete(pages, page); }};
}

} // namespace Korva::Platform
