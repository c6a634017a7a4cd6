#pragma once

#include "transport/cameralink/CLProtocolAdapter.h"
#include "transport/common/DeviceBase.h"
#include "transport/common/DeviceLog.h"
#include "transport/common/EventPump.h"
#include "transport/common/Worker.h"

#include <atomic>
#include <condition_variable>

namespace Korva::KRGenTL {

/// The process's list of connected CameraLink port devices, each record with its "Port ID". A discovery answers for a
/// port in it with the record, and does not probe the port.
namespace ConnectedCLDevices {
/// Replaces every record of the port by `info`.
void enter(const CTLInfo& info);
/// Removes the first record of the port.
void leave(const std::string& portId);
std::optional<CTLInfo> find(const std::string& portId);
} // namespace ConnectedCLDevices

/// A camera behind a CameraLink serial port, reached through the CameraLink protocol layer. It watches the camera by
/// reading "Width", and tells its state subscribers "disconnected" and "connected".
class CCLDevice final : public CDeviceBase {
public:
    CCLDevice(const CTLInfo& info, TLInterfacePtr parent);
    ~CCLDevice() override;

    bool openMessageChannel(uint16_t) override { return false; }
    /// There is no message channel, and so no thread of it to stop.
    bool closeMessageChannel(uint16_t) override;

    using CDeviceBase::connect;
    bool connect() override;
    bool disConnect() override;
    bool isConnected(bool live) override;

    bool setHeartbeatIntervel(uint16_t milliseconds) override;
    bool getHeartbeatIntervel(uint16_t& milliseconds) override;
    bool setAnswerTimeout(uint16_t milliseconds) override;
    bool getAnswerTimeout(uint16_t& milliseconds) override;

    bool setRegister(uint64_t address, uint64_t value, uint32_t& length, bool acknowledge) override;
    bool getRegister(uint64_t address, uint64_t* value, uint32_t& length, bool acknowledge) override;
    bool readMemory(uint8_t* buffer, uint64_t address, uint32_t& length) override;
    bool writeMemory(const uint8_t* buffer, uint64_t address, uint32_t& length) override;

    bool openStreamChannel(const TLStreamPtr& stream, uint16_t channel) override;
    bool closeStreamChannel(const TLStreamPtr& stream) override;

    bool downLoadXML(uint8_t*& data, uint32_t& length, Infra::CString& fileName) override;
    bool getType(uint32_t& type) override;

    /// From the stream: a full queue drops the record.
    void postStreamEvent(const structStreamEventInfo& event);
    /// From the stream, when it starts: empties the queue and starts "StreamEvent" unless it runs.
    void startStreamEvents();

    /// The heartbeat's waits, shortened by tests.
    struct Timing {
        std::chrono::milliseconds retry{500};
        std::chrono::milliseconds cycle{3000}; ///< the heartbeat time-out
        std::chrono::milliseconds afterConnect{1000};
    };
    void setTiming(const Timing& timing) { m_timing = timing; }

private:
    void heartBeatThread(const std::stop_token& stop);
    /// One cycle: whether the camera answered with a width above 0 within the heartbeat time-out.
    std::optional<bool> heartbeatCycle(const std::stop_token& stop);
    bool readWidth(int64_t& width);
    /// False when the thread is to stop.
    bool pause(const std::stop_token& stop, std::chrono::milliseconds duration);
    std::string portId() const;

    std::mutex m_cmdMutex; ///< before any other; guards the three below and each use of the adapter
    std::unique_ptr<CCLProtocolAdapter> m_pCmdProtocol;
    SXmlFileInfo m_XmlFileInfo;
    uint16_t m_answerTimeout = 1000;

    TLInterfacePtr m_pInterface;
    std::atomic<bool> m_bConnected{false};
    std::atomic<bool> m_bOnline{false};
    std::atomic<uint32_t> m_heartbeatInterval{1500};
    std::atomic<int64_t> m_lastWidth{0}; ///< the last "Width" that the heartbeat read in its cycle
    Timing m_timing;

    std::mutex m_waitMutex; ///< only for the wake of a pause
    std::condition_variable_any m_wake;
    std::atomic<bool> m_closing{false}; ///< wakes a connect that waits for the camera to settle

    TEventPump<structStreamEventInfo> m_streamEvents;
    CWorker m_heartbeat{"Heartbeat"};
    CDeviceLogPort m_logPort{*this, [this] { return m_bOnline.load(); }};
    CDeviceLog m_deviceLog{m_logPort, DeviceLogRows::cameraLink};
};

} // namespace Korva::KRGenTL
