#pragma once

#include <memory>
#include <string>

namespace Korva::Platform {

/// A library loaded at run time. Its symbols stay out of the process's global name space. Copies share the library,
/// which is unloaded with the last of them.
class SharedLibrary {
public:
    SharedLibrary() = default;

    /// Holds nothing when the file cannot be loaded, and error() then says why.
    explicit SharedLibrary(const char* fileName);

    explicit operator bool() const { return m_handle != nullptr; }

    /// Null when nothing is loaded or the library has no such symbol.
    void* symbol(const char* name) const;

    /// The loader's own words for the failed load; empty when the load succeeded or no name was given.
    const std::string& error() const { return m_error; }

private:
    std::shared_ptr<void> m_handle;
    std::string m_error;
};

} // namespace Korva::Platform
