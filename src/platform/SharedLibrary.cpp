/*
 * Loads a library with dlopen and keeps its handle in a shared pointer that calls dlclose.
 */
#include "platform/SharedLibrary.h"

#include <dlfcn.h>

namespace Korva::Platform {

SharedLibrary::SharedLibrary(const char* fileName)
{
    // Without a name dlopen would give the program itself.
    if (fileName == nullptr || *fileName == '\0')
        return;
    // RTLD_NOW resolves the library's undefined symbols here, so a missing one fails the load, not
    // a later call.
    if (void* handle = ::dlopen(fileName, RTLD_NOW | RTLD_LOCAL)) {
        m_handle.reset(handle, ::dlclose);
    } else if (const char* reason = ::dlerror()) {
        m_error = reason;
    }
}

void* SharedLibrary::symbol(const char* name) const
{
    return m_handle && name != nullptr ? ::dlsym(m_handle.get(), name) : nullptr;
}

} // namespace Korva::Platform
