#pragma once

#include "transport/coaxpress/CXPEntries.h"
#include "transport/common/ConnectedPorts.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>

namespace Korva::KRGenTL {

/// A CoaXPress card has at most this many ports, numbered from 0.
inline constexpr int CXPPortCount = 5;
/// The ports that an interface look-up tries.
inline constexpr int CXPLookupPorts = 4;

/// A port's key, "Interface And Port ID": the card's interface ID, "#", the port number.
struct CXPKey {
    std::string interfaceId;
    int port = 0;
};

/// The interface ID before the first "#" (the whole text without one), and the number after it, or none when that
/// is not a port of a card.
std::optional<CXPKey> splitCXPKey(const std::string& key);
std::string makeCXPKey(const std::string& interfaceId, int port);
/// The interface ID of a key: the text before the first "#", or the whole text without one.
std::string interfaceIdOf(const std::string& key);

/// The GenTL handles of one port; null is not open.
struct CXPPortHandles {
    void* evt = nullptr;
    void* hDS = nullptr;
    void* hDev = nullptr;
    void* hDevPort = nullptr;
    void* hSim = nullptr;
};

/// The handles of each port of one interface.
struct SDevHandleInfo {
    std::array<CXPPortHandles, CXPPortCount> ports{};
};

/// Who may call the SDK on the handles of one port. A caller uses the port from reading its handles out of the record
/// to the end of its calls on them; a close of the port has it alone, so that no call lands on a handle that the close
/// gave back. Uses that begin while a close waits wait for it, so that a run of uses cannot hold a close off. A use
/// never nests in another use of the same port.
class CXPPortGuard {
public:
    /// Held by a close: the gate first, then the port alone.
    struct Closing {
        std::unique_lock<std::mutex> gate;
        std::unique_lock<std::shared_mutex> alone;
    };

    std::shared_lock<std::shared_mutex> use()
    {
        const std::lock_guard gate(m_gate);
        return std::shared_lock(m_users);
    }
    /// `wake` runs once the gate is held, before the close waits for the uses: it ends those that wait in the SDK, as
    /// a fetch's wait for a frame, which the close would otherwise wait for to their time-out.
    Closing close(const std::function<void()>& wake = {})
    {
        std::unique_lock gate(m_gate);
        if (wake)
            wake();
        return {std::move(gate), std::unique_lock(m_users)};
    }

private:
    std::mutex m_gate;
    std::shared_mutex m_users;
};

/// The one user of the CoaXPress SDK library: its entry points, its system module, and the GenTL handles that the
/// card and camera stacks share. Every table operation takes the proxy's lock for itself alone; no GenTL call is made
/// under it.
class CXPCaptureCardProxy : public CXPEntries {
public:
    /// Loads the library at the first call.
    static CXPCaptureCardProxy& getInstance();

    /// The system module, null when the library could not be loaded or opened.
    void* getGenTL() const { return m_hTL; }
    bool isLoaded() const { return static_cast<bool>(m_library); }

    /// Interface handles by port key. A null handle or an empty key is not stored.
    void addHandle(const std::string& key, void* hIF);
    /// The interface of any port 0 to 3 of the key's interface ID, or null.
    void* getHandle(const std::string& key) const;
    void deleteIFHandle(const std::string& key);
    void resetHandle(void* hIF);
    bool hasHandle(void* hIF) const;

    /// The interfaces that the SDK opened and that are not closed yet. Whether `hIF` was open, which it no longer
    /// counts as after the call: of two holders that let go of an interface at once, only one closes it.
    void enterOpenInterface(void* hIF);
    bool leaveOpenInterface(void* hIF);
    /// For an interface that the SDK no longer knows, as after its card was pulled out: no key holds it any more, its
    /// record goes, it counts as open no more, and the card ports held through it are marked lost and held no more.
    void forgetInterface(void* hIF);
    /// The interface IDs that some key holds an interface of.
    std::set<std::string> heldInterfaceIds() const;

    /// Records by interface handle. False for a null handle.
    bool setDevHandleInfo(void* hIF, const SDevHandleInfo& info);
    /// A copy of the record.
    std::optional<SDevHandleInfo> getDevHandleInfo(void* hIF) const;
    /// The handles of one port, written into the interface's record, which is made when there is none.
    bool setPortHandles(void* hIF, int port, const CXPPortHandles& handles);
    void deleteDevHandleInfo(void* hIF);

    /// The interfaces that the card stack has a port of.
    void addInterfaceID(const std::string& interfaceId);
    void removeInterfaceID(const std::string& interfaceId);
    bool hasInterfaceID(const std::string& interfaceId) const;

    /// Whether the camera of a key must be opened afresh; false when never set.
    void setDevLostControl(const std::string& key, bool lost);
    bool getDevLostControl(const std::string& key) const;

    /// The ports that the card stack has open: their stream reads the port's buffers until the card stack closes it.
    /// `lost` is set when the port's interface is forgotten.
    void setCardHoldsPort(const std::string& key, bool held, LostMark lost = nullptr);
    bool cardHoldsPort(const std::string& key) const;

    /// What must stop before a port's device closes: a camera's readers of the link events that it registered on
    /// that device. One for each port; a new one replaces the former.
    void setPortRelease(const std::string& key, std::function<void()> release);
    /// Removes the port's release, after it has run when it is running now.
    void clearPortRelease(const std::string& key);
    /// Runs and removes the port's release, when there is one.
    void releasePort(const std::string& key);

    /// The guard of a key's port, however the key spells the port number; a guard lives as long as the proxy.
    CXPPortGuard& portGuard(const std::string& key);

    /// For tests: the library is looked for again at the next getInstance() of a new process only.
    CXPCaptureCardProxy();

private:
    bool loadGenTL();

    Platform::SharedLibrary m_library;
    void* m_hTL = nullptr;
    mutable std::mutex m_mutex; ///< a leaf; guards the six tables below
    std::map<std::string, void*> m_interfaceHandles;
    std::set<void*> m_openInterfaces;
    std::map<void*, SDevHandleInfo> m_devHandleInfo;
    std::map<std::string, std::string> m_interfaceIds;
    std::map<std::string, bool> m_lostControl;
    std::map<std::string, LostMark> m_cardPorts;
    /// Held while a release runs, which joins threads and calls the SDK; never taken under `m_mutex`.
    std::mutex m_releaseMutex;
    std::map<std::string, std::function<void()>> m_portReleases;
    std::mutex m_guardMutex; ///< a leaf; guards the map of port guards, never their locks
    std::map<std::string, std::unique_ptr<CXPPortGuard>> m_portGuards;
};

} // namespace Korva::KRGenTL
