#pragma once

#include "qxsdk/memory/SharedPtr.h"

#include <cstdint>
#include <map>
#include <mutex>

namespace Korva::GenICam {

class CInternalCamera;
class CTLDeviceWrap;
class CTLStreamWrap;

/// The owner of every transport-layer stream: one for each channel of each connected device. Everybody else holds weak
/// references, which expire when the device's streams are closed.
///
/// Its mutex is held while a device opens or closes a channel, and is never taken on the path of a frame. A channel
/// opens and closes only under the camera's connection, which is taken first.
class CStreamSourceManager {
public:
    /// Never destroyed: cameras are still being closed while the process exits.
    static CStreamSourceManager* getInstance();

    /// Points `stream` at the channel's stream, which is made and opened at the first request, once a connect under way
    /// has ended. On failure, sets the last error and leaves `stream` alone.
    bool getTLStream(const Memory::TSharedPtr<CInternalCamera>& camera, Memory::TWeakPtr<CTLStreamWrap>& stream,
                     uint16_t channelId);
    /// The channel's stream if it is open now; empty otherwise. Opens nothing and waits for no connect.
    Memory::TSharedPtr<CTLStreamWrap> findTLStream(const CInternalCamera& camera, uint16_t channelId);
    /// The same as getTLStream, for the camera's body, which holds its connection.
    bool getTLStream(const Memory::TWeakPtr<CTLDeviceWrap>& device, uint32_t technologyNumber,
                     Memory::TWeakPtr<CTLStreamWrap>& stream, uint16_t channelId);

    /// Whether a grab holds one of the device's open channels.
    bool isGrabbing(const Memory::TWeakPtr<CTLDeviceWrap>& device);
    /// Closes the device's channels in ascending order and drops its streams.
    void CloseCameraAllStream(const Memory::TWeakPtr<CTLDeviceWrap>& device);

private:
    using Channels = std::map<uint16_t, Memory::TSharedPtr<CTLStreamWrap>>;

    struct DeviceStreams {
        Memory::TWeakPtr<CTLDeviceWrap> device;
        Channels channels;
    };

    CStreamSourceManager() = default;

    void forgetVanishedDevices();

    std::mutex m_mutex;
    // Keyed by address, so that the order holds when a device vanishes.
    std::map<const CTLDeviceWrap*, DeviceStreams> m_streamMap;
};

} // namespace Korva::GenICam
