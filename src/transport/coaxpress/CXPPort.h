#pragma once

#include "log/Log.h"
#include "transport/coaxpress/CXPProxy.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace Korva::KRGenTL {

/// What both CoaXPress stacks do with the port of a card, through the proxy.
namespace CXPPort {

/// How long the SDK may take to update a list of interfaces or devices.
inline constexpr uint64_t ListTimeoutMs = 500;

/// A handle as the log shows it, behind "0x%" PRIxPTR: a null one is 0x0.
inline uintptr_t shown(const void* handle)
{
    return reinterpret_cast<uintptr_t>(handle);
}

/// The interface of a card as a search or a connection has it, its list of devices updated, for as long as the turn
/// at the card lasts. The searches and connections of a card take turns, so that none opens its interface while
/// another holds it open and unrecorded, and none forgets one that another has just opened. A held interface that the
/// SDK no longer knows, as after its card was pulled out, is forgotten with the ports held through it, and opened
/// anew; one that answers is kept, whatever a listing missed meanwhile.
class InterfaceTurn {
public:
    /// The interface that the proxy holds for the key's interface ID, or else one opened now, which `tellOpen` logs
    /// beforehand. Failures are logged as the caller's.
    InterfaceTurn(const std::string& interfaceId, const std::string& key, bool tellOpen = true,
                  DUzEre::CallSite site = {});
    InterfaceTurn(const InterfaceTurn&) = delete;
    InterfaceTurn& operator=(const InterfaceTurn&) = delete;

    /// Null when none can be had.
    void* handle() const { return m_hIF; }
    /// Whether it was opened for this turn; no key holds it yet.
    bool opened() const { return m_opened; }
    /// Whether its list of devices was updated; a failed update is logged here, as the caller's, where the list is
    /// wanted.
    bool updated(DUzEre::CallSite site = {}) const;

private:
    std::unique_lock<std::mutex> m_turn;
    void* m_hIF = nullptr;
    bool m_opened = false;
    GenTL::GC_ERROR m_update = GenTL::GC_ERR_INVALID_HANDLE;
};

/// After a listing that read every interface of the SDK: a held interface that the listing lacks is asked for its
/// devices, and forgotten, with the ports held through it, when the SDK no longer knows it.
void checkUnlisted(const std::vector<std::string>& listed);

/// Opens the interface and counts it as open. Null when the SDK refuses.
void* openInterface(const std::string& interfaceId);

/// Closes an interface that no port holds any more, unless it was closed already. When the SDK refuses, the handle is
/// kept under the key (a port key, or the interface ID for port 0), so that the next open of the card reuses it: a
/// forgotten handle would stay open in the SDK, which then refuses every new open of the interface as in use. False
/// when the close failed, with `refused` logged with the SDK's code.
bool closeInterface(void* hIF, const std::string& key, const char* refused = "IFClose failed. eRet:%d",
                    DUzEre::CallSite site = {});

/// Opens the data stream of an open device, its new-buffer event and the SDK's handle of it, into `handles`. On a
/// failure what was opened here is closed again and false is returned.
bool openStream(void* hDev, CXPPortHandles& handles);

/// Closes what is open of a port's handles, stream first, and clears each closed one. False when a close failed.
bool closePort(CXPPortHandles& handles);

/// A text that the SDK writes into a zeroed 256-byte buffer; empty when the call fails.
std::string readText(const std::function<GenTL::GC_ERROR(char* buffer, size_t* size)>& query, GenTL::GC_ERROR* result);

/// The devices of an interface whose list is updated; none when the SDK cannot tell, logged as the caller's.
std::optional<uint32_t> countDevices(void* hIF, DUzEre::CallSite site = {});

/// "0" for a card with one device, "1" for two, "3" otherwise.
const char* boardMode(uint32_t devices);

/// The handles of the key's port, or none when the interface or its record is missing.
std::optional<CXPPortHandles> handlesOf(const std::string& key, void** hIF = nullptr);

/// The lines of one reader of a description file. Each takes the arguments named, and may leave out the last ones.
struct DescriptionTexts {
    const char* sizeRefused; ///< (int code)
    const char* size;        ///< (int size, int port)
    const char* noMemory;    ///< (int size)
    const char* readRefused; ///< (int size, int code)
};

/// The camera's file behind a camera's port; the card's own file; a camera's file through the card.
extern const DescriptionTexts cameraDescription, cardDescription, cardCameraDescription;

/// A description file that the SDK hands out in two calls: first its size, then the bytes. Empty on failure.
std::vector<uint8_t> readDescription(const std::function<GenTL::GC_ERROR(void* buffer, size_t* size)>& read,
                                     const DescriptionTexts& texts, int port, DUzEre::CallSite site = {});

} // namespace CXPPort

} // namespace Korva::KRGenTL
