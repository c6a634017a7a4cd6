#pragma once

#include "transport/contract/TLInfo.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Korva::KRGenTL {

/// The SDK's events of a camera's link.
namespace CXPLinkEvent {
inline constexpr int32_t Online = 4001;
inline constexpr int32_t Offline = 4003;
inline constexpr int32_t LinkUp = 4004;
} // namespace CXPLinkEvent

/// What a link event tells; only the link-up event fills it.
struct CXPLinkRecord {
    uint32_t eventId = 0;
    uint64_t timeStamp = 0;
    std::string speed;
};

/// Speaks to the camera behind one card port through the SDK. The handles are the proxy's, shared with the card.
class CXPCameraProtocol {
public:
    virtual ~CXPCameraProtocol() = default;

    /// The camera key (interface ID, "#", port) of a camera position's "Device ID" (interface ID, "#", "device" and
    /// the port), or none when that is no position of a card port.
    static std::optional<std::string> keyOfPosition(const std::string& deviceId);

    /// Appends the record of the camera at the position, when one answers. True unless the card cannot be asked or a
    /// device that it counts there does not describe itself.
    bool discoveryDevice(std::vector<CTLInfo>& cameras, const std::string& deviceId);
    /// Opens the camera's device, port and stream, or takes over those still open, and registers its link events.
    bool connectDevice(const std::string& key);
    /// Unregisters the link events; closes the handles only when the camera has lost control.
    bool disConnectDevice(const std::string& key);

    /// Unregisters the link events from the port's device, which is still open.
    void dropLinkEvents(const std::string& key);

    bool readReg(const std::string& key, uint64_t address, void* buffer, uint32_t length);
    bool writeReg(const std::string& key, uint64_t address, const void* buffer, uint32_t length);
    bool getCameraIntegerParamValue(const std::string& key, const std::string& name, int64_t& value);

    /// Waits up to 1000 ms for one event of the kind. 0 when one was read (an online event only when it says so);
    /// otherwise the SDK's code.
    int32_t getEventData(CXPLinkRecord& record, int32_t eventId);
    void setAnswerTimeout() {}

private:
    void registerCXPLinkEvent(void* hDev);
    void unregisterCXPLinkEvent(void* hDev);
    void* remotePort(const std::string& key);

    std::atomic<void*> m_onlineEvent{nullptr};
    std::atomic<void*> m_offlineEvent{nullptr};
    std::atomic<void*> m_linkEvent{nullptr};
};

} // namespace Korva::KRGenTL
