#pragma once

#include "transport/clcard/camera/CardCamProtocol.h"
#include "transport/common/DeviceBase.h"
#include "transport/common/DeviceLog.h"
#include "transport/common/StoredTimeouts.h"
#include "transport/common/Worker.h"

#include <condition_variable>

namespace Korva::KRGenTL {

/// A camera on a CameraLink port of a frame grabber, controlled over the port's serial channel. A heartbeat reads its
/// register 0 and tells the state callbacks when it is lost and when it is back.
class CCLCardCamDevice final : public TStoredTimeouts<CDeviceBase> {
public:
    CCLCardCamDevice(const CTLInfo& info, TLInterfacePtr parent);
    ~CCLCardCamDevice() override;

    using CDeviceBase::connect;
    bool connect() override;
    bool disConnect() override;
    bool isConnected(bool strict) override;
    bool getType(uint32_t& type) override;

    bool setRegister(uint64_t address, uint64_t value, uint32_t& length, bool acknowledge) override;
    bool getRegister(uint64_t address, uint64_t* value, uint32_t& length, bool acknowledge) override;
    bool readMemory(uint8_t* buffer, uint64_t address, uint32_t& length) override;
    bool writeMemory(const uint8_t* buffer, uint64_t address, uint32_t& length) override;
    bool downLoadXML(uint8_t*& data, uint32_t& length, Infra::CString& fileName) override;

    // The camera raises no events of its own here.
    bool attachEvent(EventProc) override { return false; }
    bool detachEvent(EventProc, bool) override { return false; }
    bool attachStreamEvent(StreamEventProc) override { return false; }
    bool detachStreamEvent(StreamEventProc, bool) override { return false; }
    bool openMessageChannel(uint16_t) override;
    bool closeMessageChannel(uint16_t) override;
    bool openStreamChannel(const TLStreamPtr& stream, uint16_t index) override;
    bool closeStreamChannel(const TLStreamPtr& stream) override;

    /// The heartbeat's waits, shortened by tests.
    struct Timing {
        std::chrono::milliseconds retry{500};  ///< between probes while lost
        std::chrono::milliseconds pause{2000}; ///< between probes of a camera that stops answering while open
        std::chrono::milliseconds timeout{16000};
        std::chrono::milliseconds afterConnect{1000};
    };
    void setTiming(const Timing& timing) { m_timing = timing; }

private:
    void answerTimeoutChanged(uint16_t milliseconds) override;

    void heartBeatThread(const std::stop_token& stop);
    bool probe(uint32_t& value);
    /// False when the wait was cut short by a disconnection.
    bool pause(std::chrono::milliseconds duration);

    const TLInterfacePtr m_parent;
    std::recursive_mutex m_protocolMutex; ///< held around each use of the protocol
    CCLCardCamProtocol m_protocol;
    CardCamXmlFile m_xml;
    std::atomic<bool> m_connected = false;
    std::atomic<bool> m_opened = false;
    std::atomic<bool> m_disconnecting = false;
    Timing m_timing;

    std::mutex m_waitMutex; ///< only for the wake of a pause
    std::condition_variable m_wake;

    std::mutex m_streamMutex;
    TLStreamPtr m_stream;
    CWorker m_heartbeat{"Heartbeat"};
    CDeviceLogPort m_logPort{*this, [this] { return m_opened.load(); }};
    CDeviceLog m_deviceLog{m_logPort, DeviceLogRows::cardCamera};
};

} // namespace Korva::KRGenTL
