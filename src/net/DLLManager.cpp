#include "qxsdk/net/DLLManager.h"

#include "platform/SharedLibrary.h"

namespace BQX {

struct CDLLManager::Loaded {
    std::shared_ptr<const Loaded> earlier; ///< Kept, because symbols taken from it may still be in use.
    Korva::Platform::SharedLibrary library;
};

CDLLManager::CDLLManager() = default;
CDLLManager::~CDLLManager() = default;

int CDLLManager::Open(const char* fileName)
{
    m_loaded = std::make_shared<const Loaded>(Loaded{m_loaded, Korva::Platform::SharedLibrary(fileName)});
    return IsOpened() ? 0 : -1;
}

void* CDLLManager::GetSymbol(const char* name) const
{
    return m_loaded ? m_loaded->library.symbol(name) : nullptr;
}

int CDLLManager::Close()
{
    m_loaded.reset();
    return 0;
}

bool CDLLManager::IsOpened() const
{
    return m_loaded && m_loaded->library;
}

} // namespace BQX
