#pragma once

#include "transport/coaxpress/CXPProxy.h"
#include "transport/contract/TLInfo.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Korva::KRGenTL {

/// Speaks to the ports of one CoaXPress card through the SDK. It keeps no handle: they are the proxy's, where the
/// camera stack and the card's stream find them.
class CXPCaptureCardProtocol {
public:
    virtual ~CXPCaptureCardProtocol() = default;

    /// Appends one record per port of the interface. False when the card cannot be asked.
    bool discoveryDevice(std::vector<CTLInfo>& ports, const std::string& interfaceId);
    /// Opens the port's device, stream and event. A port without a camera connects with `cameraPresent` 0.
    bool connectDevice(const std::string& key, uint32_t& cameraPresent);
    bool disConnectDevice(const std::string& key);

    bool readReg(const std::string& key, uint64_t address, void* buffer, uint64_t length);
    bool writeReg(const std::string& key, uint64_t address, const void* buffer, uint64_t length);

    /// Whether the port that this protocol connected was lost since: its card was pulled out, and nothing of the
    /// connection is open any more.
    bool isLost() const { return *m_lost; }

    bool getCameraIntegerParamValue(const std::string& key, const std::string& name, int64_t& value);
    bool setCameraIntegerParamValue(const std::string& key, const std::string& name, int64_t value);
    bool getCameraEnumParamValueSymbol(const std::string& key, const std::string& name, std::string& symbol);
    bool setCameraEnumParamValueBySymbol(const std::string& key, const std::string& name, const std::string& symbol);

private:
    bool isOpen(const std::string& key);
    void setOpen(const std::string& key, bool open);
    /// The camera port of the key, or null (logged).
    void* cameraPort(const std::string& key);
    /// Whether register access goes through the camera's device first.
    bool reachesCamera(const std::string& key, const std::optional<CXPPortHandles>& handles);
    /// Records the port as held by the card stack, not lost.
    void holdPort(const std::string& key);
    /// Ends a fetch's wait for a frame on the port's new-buffer event, so that a close of the port need not wait for
    /// its time-out; a fetch that comes to wait after it returns at once.
    static void endFetch(void* hIF, size_t port);

    std::mutex m_registerMutex; ///< taken before m_openMutex
    std::mutex m_openMutex;
    std::map<std::string, bool> m_open;
    const LostMark m_lost = makeLostMark();
};

} // namespace Korva::KRGenTL
