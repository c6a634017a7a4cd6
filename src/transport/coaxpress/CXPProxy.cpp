/*
 * Loads the GenTL producer when the single instance is first asked for, and keeps what the
 * CoaXPress code shares: interface handles by port key, port handles by interface handle, and
 * marks, guards and release functions by port key. When loading fails the instance still exists,
 * but no system handle is opened. The tables of handles and marks share m_mutex, while guards and
 * release functions have a mutex each. forgetInterface() clears a lost card out of several tables
 * in one step, so their entries have to stay consistent by interface ID.
 */
#include "transport/coaxpress/CXPProxy.h"

#include "foundation/utils/NeverDestroyed.h"
#include "log/Log.h"

#include <cerrno>
#include <cstdlib>

namespace Korva::KRGenTL {

namespace {

/// The SDK library, and the GenTL producer that can stand in for it.
constexpr const char* LibraryNames[] = {"libDEZEDAZAdo.so", "libVIZevivaduROZ.so"};

} // namespace

std::optional<CXPKey> splitCXPKey(const std::string& key)
{
    const size_t hash = key.find('#');
    if (hash == std::string::npos)
        return std::nullopt;
    // Text without digits reads as 0, so "A#" and "A#x" both mean port 0, and "A#01" means port 1.
    const int port = std::atoi(key.c_str() + hash + 1);
    if (port < 0 || port >= CXPPortCount)
        return std::nullopt;
    return CXPKey{key.substr(0, hash), port};
}

std::string makeCXPKey(const std::string& interfaceId, int port)
{
    return interfaceId + "#" + std::to_string(port);
}

std::string interfaceIdOf(const std::string& key)
{
    // Without a '#' find() gives npos and substr() returns the whole text, so a bare interface ID
    // comes back unchanged.
    return key.substr(0, key.find('#'));
}

CXPCaptureCardProxy& CXPCaptureCardProxy::getInstance()
{
    // Never destroyed: cameras are still closed from exit handlers, through these handles.
    static NeverDestroyed<CXPCaptureCardProxy> proxy;
    return *proxy;
}

CXPCaptureCardProxy::CXPCaptureCardProxy()
{
    if (!loadGenTL())
        return;
    // A refusal is logged but does not end the start: TLOpen is still tried, and its result
    // decides.
    if (const GenTL::GC_ERROR result = GCInitLib())
        QX_LOG_ERROR("GCInitLib fail. eRet:[%d]", result);
    if (const GenTL::GC_ERROR result = TLOpen(&m_hTL)) {
        QX_LOG_ERROR("TLOpen fail. eRet:[%d]", result);
        // A null system handle is how later callers learn of the failure; InterfaceTurn gives up
        // when getGenTL() returns null.
        m_hTL = nullptr;
    }
}

bool CXPCaptureCardProxy::loadGenTL()
{
    const char* folder = std::getenv("QX_GENICAM_64");
    Platform::SharedLibrary library;
    if (folder && *folder) {
        for (const char* name : LibraryNames) {
            const std::string path = std::string(folder) + "/" + name;
            library = Platform::SharedLibrary(path.c_str());
            if (library) {
                QX_LOG_INFO("Loaded CXP library from:%s", path.c_str());
                break;
            }
            // Only the first of the folder's names tells of its failure.
            if (name == LibraryNames[0])
                QX_LOG_WARN("Loaded CXP library:(%s) failed. ret:[%d]", path.c_str(), errno);
        }
    }
    // The bare names are a fallback: the loop ends at once when the folder has already supplied a
    // library.
    for (const char* name : LibraryNames) {
        if (library)
            break;
        library = Platform::SharedLibrary(name);
        if (library)
            QX_LOG_INFO("Loaded CXP library from current directory:%s", name);
    }
    if (!library) {
        QX_LOG_WARN("Loaded current directory CXP library failed. ret:[%d]", errno);
        return false;
    }
    CXPEntries entries;
    // The functions are resolved into a local set, so a producer that lacks one leaves the proxy's
    // own entries as they were.
    if (const std::string missing = resolveEntries(library, entries); !missing.empty()) {
        QX_LOG_ERROR("Invalid GenTL producer that doesn't export the %s function.", missing.c_str());
        return false;
    }
    // Not part of the check above: loading goes on whichever extensions are found.
    resolveExtensions(library, entries);
    static_cast<CXPEntries&>(*this) = entries;
    // The function pointers just copied are good while the library stays loaded, so the proxy has
    // to own it from here on.
    m_library = std::move(library);
    return true;
}

void CXPCaptureCardProxy::addHandle(const std::string& key, void* hIF)
{
    if (!hIF || key.empty())
        return;
    const std::lock_guard lock(m_mutex);
    m_interfaceHandles[key] = hIF;
}

void* CXPCaptureCardProxy::getHandle(const std::string& key) const
{
    const std::string interfaceId = interfaceIdOf(key);
    const std::lock_guard lock(m_mutex);
    // The ports of a card share one interface handle, so the port in the key is ignored: asking
    // for "A#2" finds a handle held under "A#0". Null entries left by resetHandle() are passed
    // over.
    for (int port = 0; port < CXPLookupPorts; ++port) {
        const auto found = m_interfaceHandles.find(makeCXPKey(interfaceId, port));
        if (found != m_interfaceHandles.end() && found->second)
            return found->second;
    }
    return nullptr;
}

void CXPCaptureCardProxy::deleteIFHandle(const std::string& key)
{
    const std::lock_guard lock(m_mutex);
    if (const auto found = m_interfaceHandles.find(key); found != m_interfaceHandles.end()) {
        QX_LOG_TRACE("delete deviceID:%s hIF:0x%" PRIxPTR ".", key.c_str(), reinterpret_cast<uintptr_t>(found->second));
        m_interfaceHandles.erase(found);
    }
}

void CXPCaptureCardProxy::resetHandle(void* hIF)
{
    const std::lock_guard lock(m_mutex);
    for (auto& [key, handle] : m_interfaceHandles) {
        // The key stays with a null handle, which the lookups treat as not held; deleteIFHandle()
        // removes the entry itself.
        if (handle == hIF)
            handle = nullptr;
    }
}

void CXPCaptureCardProxy::enterOpenInterface(void* hIF)
{
    const std::lock_guard lock(m_mutex);
    m_openInterfaces.insert(hIF);
}

bool CXPCaptureCardProxy::leaveOpenInterface(void* hIF)
{
    const std::lock_guard lock(m_mutex);
    // Tells whether this call took the entry out. Of two threads closing the same interface, one
    // gets true and goes on to close it.
    return m_openInterfaces.erase(hIF) != 0;
}

void CXPCaptureCardProxy::forgetInterface(void* hIF)
{
    const std::lock_guard lock(m_mutex);
    std::set<std::string> interfaceIds;
    // The interface IDs are gathered while the handles are erased, because the tables cleared
    // further down know the card by its ID and not by its handle. A handle that no key holds
    // therefore clears nothing there.
    std::erase_if(m_interfaceHandles, [&](const auto& entry) {
        if (entry.second != hIF)
            return false;
        interfaceIds.insert(interfaceIdOf(entry.first));
        return true;
    });
    m_devHandleInfo.erase(hIF);
    m_openInterfaces.erase(hIF);
    for (const std::string& interfaceId : interfaceIds)
        m_interfaceIds.erase(interfaceId);
    std::erase_if(m_cardPorts, [&](const auto& entry) {
        if (!interfaceIds.contains(interfaceIdOf(entry.first)))
            return false;
        // Set before the entry goes, so that whoever shares the mark learns that the port was
        // lost. A port may be held without a mark.
        if (entry.second)
            entry.second->store(true);
        return true;
    });
}

std::set<std::string> CXPCaptureCardProxy::heldInterfaceIds() const
{
    const std::lock_guard lock(m_mutex);
    std::set<std::string> interfaceIds;
    for (const auto& [key, handle] : m_interfaceHandles) {
        if (handle)
            interfaceIds.insert(interfaceIdOf(key));
    }
    return interfaceIds;
}

bool CXPCaptureCardProxy::hasHandle(void* hIF) const
{
    // Without this check a null argument would match an entry that resetHandle() has cleared.
    if (!hIF)
        return false;
    const std::lock_guard lock(m_mutex);
    for (const auto& [key, handle] : m_interfaceHandles) {
        if (handle == hIF)
            return true;
    }
    return false;
}

bool CXPCaptureCardProxy::setDevHandleInfo(void* hIF, const SDevHandleInfo& info)
{
    if (!hIF)
        return false;
    const std::lock_guard lock(m_mutex);
    // Replaces the record of all the card's ports at once; setPortHandles() changes one and leaves
    // the others.
    m_devHandleInfo[hIF] = info;
    return true;
}

std::optional<SDevHandleInfo> CXPCaptureCardProxy::getDevHandleInfo(void* hIF) const
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_devHandleInfo.find(hIF);
    // The caller gets a copy, which it can use without the lock but which does not follow later
    // changes.
    return found == m_devHandleInfo.end() ? std::nullopt : std::optional(found->second);
}

bool CXPCaptureCardProxy::setPortHandles(void* hIF, int port, const CXPPortHandles& handles)
{
    if (!hIF || port < 0 || port >= CXPPortCount)
        return false;
    const std::lock_guard lock(m_mutex);
    // Creates the interface's record if there is none yet.
    m_devHandleInfo[hIF].ports[static_cast<size_t>(port)] = handles;
    return true;
}

void CXPCaptureCardProxy::deleteDevHandleInfo(void* hIF)
{
    const std::lock_guard lock(m_mutex);
    m_devHandleInfo.erase(hIF);
}

void CXPCaptureCardProxy::addInterfaceID(const std::string& interfaceId)
{
    const std::lock_guard lock(m_mutex);
    m_interfaceIds[interfaceId] = interfaceId;
}

void CXPCaptureCardProxy::removeInterfaceID(const std::string& interfaceId)
{
    const std::lock_guard lock(m_mutex);
    m_interfaceIds.erase(interfaceId);
}

bool CXPCaptureCardProxy::hasInterfaceID(const std::string& interfaceId) const
{
    const std::lock_guard lock(m_mutex);
    return m_interfaceIds.contains(interfaceId);
}

void CXPCaptureCardProxy::setDevLostControl(const std::string& key, bool lost)
{
    const std::lock_guard lock(m_mutex);
    m_lostControl[key] = lost;
}

bool CXPCaptureCardProxy::getDevLostControl(const std::string& key) const
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_lostControl.find(key);
    // A key that was never set counts as not lost.
    return found != m_lostControl.end() && found->second;
}

void CXPCaptureCardProxy::setCardHoldsPort(const std::string& key, bool held, LostMark lost)
{
    const std::lock_guard lock(m_mutex);
    if (held)
        m_cardPorts[key] = std::move(lost);
    else
        m_cardPorts.erase(key);
}

bool CXPCaptureCardProxy::cardHoldsPort(const std::string& key) const
{
    const std::lock_guard lock(m_mutex);
    return m_cardPorts.contains(key);
}

namespace {

/// One spelling of a port's key, as the card and the camera may write its port number differently.
std::string portOf(const std::string& key)
{
    const std::optional<CXPKey> split = splitCXPKey(key);
    // With "A#01" and "A#1" both giving "A#1", the two stacks meet at the same guard and release
    // function. A key that cannot be split is used as it stands.
    return split ? makeCXPKey(split->interfaceId, split->port) : key;
}

} // namespace

CXPPortGuard& CXPCaptureCardProxy::portGuard(const std::string& key)
{
    const std::lock_guard lock(m_guardMutex);
    std::unique_ptr<CXPPortGuard>& guard = m_portGuards[portOf(key)];
    if (!guard)
        guard = std::make_unique<CXPPortGuard>();
    // The guard lives on the heap and nothing here erases it, so the reference outlasts the lock
    // and later insertions.
    return *guard;
}

void CXPCaptureCardProxy::setPortRelease(const std::string& key, std::function<void()> release)
{
    const std::lock_guard lock(m_releaseMutex);
    // Replaces an earlier function for the same port. It must not be empty, as releasePort() calls
    // it unchecked.
    m_portReleases[portOf(key)] = std::move(release);
}

void CXPCaptureCardProxy::clearPortRelease(const std::string& key)
{
    const std::lock_guard lock(m_releaseMutex);
    m_portReleases.erase(portOf(key));
}

void CXPCaptureCardProxy::releasePort(const std::string& key)
{
    const std::lock_guard lock(m_releaseMutex);
    const auto found = m_portReleases.find(portOf(key));
    if (found == m_portReleases.end())
        return;
    // Taken out of the table before the call, so each registration runs at most once.
    const std::function<void()> release = std::move(found->second);
    m_portReleases.erase(found);
    // Runs with m_releaseMutex held: a clearPortRelease() on another thread waits until the
    // function has finished, so what it uses can be taken down once that call returns.
    release();
}

} // namespace Korva::KRGenTL
