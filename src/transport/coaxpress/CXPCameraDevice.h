#pragma once

#include "transport/coaxpress/CXPCameraProtocol.h"
#include "transport/coaxpress/CXPDeviceBase.h"
#include "transport/common/Worker.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <stop_token>

namespace Korva::KRGenTL {

/// The camera behind a card's port. Its frames come through the card's stream; it watches the camera with a heartbeat
/// on "Width" and with the SDK's online, offline and link events.
class CXPCameraDevice final : public CXPDeviceBase {
public:
    CXPCameraDevice(const CTLInfo& info, TLInterfacePtr parent);
    ~CXPCameraDevice() override;

    using CXPDeviceBase::connect;
    bool connect() override;
    bool disConnect() override;
    bool isConnected(bool checkControl) override;
    bool attachStreamEvent(StreamEventProc proc) override;
    bool detachStreamEvent(StreamEventProc proc, bool wait) override;
    bool openStreamChannel(const TLStreamPtr& stream, uint16_t channel) override;

private:
    bool hasAccess() const override { return m_bControl; }
    bool read(uint64_t address, void* buffer, uint32_t length) override;
    bool write(uint64_t address, const void* buffer, uint32_t length) override;
    bool getXMLDescription();
    void stopThreads();
    void stopEventThreads();
    /// Stops the event threads and unregisters their events, before the port's device that holds them closes.
    void releasePortEvents();
    /// False when a stop or a disconnection came first.
    bool pause(const std::stop_token& stop, std::chrono::milliseconds duration);
    /// True: a good probe; false: none within the time-out; none: a stop or a disconnection. `width` is the last
    /// width that this round read, 0 when none.
    std::optional<bool> probe(const std::stop_token& stop, int64_t& width);
    void runHeartbeat(const std::stop_token& stop);
    void runOnline(const std::stop_token& stop);
    void runOffline(const std::stop_token& stop);
    void runLink(const std::stop_token& stop);
    void loseControl();

    const std::unique_ptr<CXPCameraProtocol> m_pCmdProtocol = std::make_unique<CXPCameraProtocol>();
    TLInterfacePtr m_pInterface;
    std::atomic<bool> m_bConnected{false};
    std::atomic<bool> m_bControl{false};
    std::atomic<bool> m_bDisconnecting{false};
    const std::chrono::milliseconds m_heartbeatTimeout{10000};
    std::mutex m_pauseMutex;
    std::condition_variable_any m_pauseChanged;
    // Declared last, so that they stop before the members that their bodies use go.
    CWorker m_heartbeatThread{"Heartbeat"};
    CWorker m_onlineThread{"GetOnlineEventData"};
    CWorker m_offlineThread{"GetOfflineEventData"};
    CWorker m_linkThread{"GetLinkEventData"};
};

} // namespace Korva::KRGenTL
