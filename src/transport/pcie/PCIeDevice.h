#pragma once

#include "transport/common/DeviceBase.h"
#include "transport/common/DeviceLog.h"
#include "transport/common/EventPump.h"
#include "transport/common/Worker.h"
#include "transport/pcie/PCIeProtocolAdapter.h"

#include <atomic>
#include <condition_variable>

namespace Korva::KRGenTL {

class CPCIeStream;

/// One PCIe camera. While connected it probes the camera on the thread "Heartbeat", and tells its state subscribers
/// "disconnected" once when the camera stops answering; a new connect opens it again. It has no message channel.
class PCIeDevice final : public CDeviceBase {
public:
    PCIeDevice(const CTLInfo& info, TLInterfacePtr parent);
    ~PCIeDevice() override;

    bool openMessageChannel(uint16_t) override;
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

    uint32_t readUserPrivateData(uint8_t* buffer, uint32_t length) override;
    uint32_t writeUserPrivateData(const uint8_t* buffer, uint32_t length) override;

    /// From the stream: a full queue drops the record.
    void postStreamEvent(const structStreamEventInfo& event);
    /// From the stream, when it starts: empties the queue and starts "StreamEvent" unless it runs.
    void startStreamEvents();
    void stopStreamEvents();

    /// The heartbeat's waits, shortened by tests.
    struct Timing {
        std::chrono::milliseconds retry{500};
        std::chrono::milliseconds timeout{3000}; ///< the heartbeat time-out
    };
    void setTiming(const Timing& timing) { m_timing = timing; }

private:
    bool open(const std::string& path);
    void readBootstrap();
    bool readU32(uint64_t address, uint32_t& value);
    bool readU64(uint64_t address, uint64_t& value);
    bool adapterAccess(const std::function<bool(CPCIeProtocolAdapter&)>& access);

    void heartBeatThread(const std::stop_token& stop);
    /// Whether the camera answered within the heartbeat time-out; none when the thread is to stop.
    std::optional<bool> probe(const std::stop_token& stop);
    bool pause(const std::stop_token& stop, std::chrono::milliseconds duration);
    std::string devicePath() const;

    std::mutex m_adapterMutex; ///< guards m_adapter, m_xml and m_stream; the adapter has its own lock for accesses
    std::shared_ptr<CPCIeProtocolAdapter> m_adapter;
    XmlFileInfo m_xml;
    TLStreamPtr m_stream;

    TLInterfacePtr m_interface;
    std::atomic<bool> m_connected{false};
    std::atomic<bool> m_alive{false};
    std::atomic<uint32_t> m_heartbeatInterval{1500};
    std::atomic<uint32_t> m_answerTimeout{CPCIeProtocolAdapter::DefaultTimeout};
    Timing m_timing;
    uint64_t m_sbrm = 0;
    uint64_t m_capability = 0;
    uint64_t m_streamChannelBase = 0;
    uint64_t m_eventChannelBase = 0;

    std::mutex m_userDataMutex;
    std::mutex m_waitMutex; ///< only for the wake of a pause
    std::condition_variable_any m_wake;

    TEventPump<structStreamEventInfo> m_streamEvents;
    CWorker m_heartbeat{"Heartbeat"};
    CDeviceLogPort m_logPort{*this, [this] { return m_alive.load(); }};
    CDeviceLog m_deviceLog{m_logPort, DeviceLogRows::pcie};
};

} // namespace Korva::KRGenTL
