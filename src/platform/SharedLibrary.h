#pragma once

#include <memory>

namespace Korva::Platform {

/// A library loaded at run time. Its symbols stay out of the process's global name space. Copies share the library,
/// which is unloaded with the last of them.
class SharedLibrary {
public:
    SharedLibrary() = default;

    /// Holds nothing when the file cannot be loaded.
    explicit SharedLibrary(const char* fileName);

    explicit operator bool() const { return m_handle != nullptr; }

    /// Null when nothing is loaded or the library has no such symbol.
    void* symbol(const char* name) const;

private:
    std::shared_ptr<void> m_handle;
};

} // namespace Korva::Platform
