#pragma once

#include "transport/common/DeviceBase.h"
#include "transport/common/DeviceLog.h"
#include "transport/common/EventPump.h"
#include "transport/common/Worker.h"
#include "transport/gentl/GenTLInterface.h"
#include "transport/gentl/GenTLProtocolAdapter.h"

#include <atomic>
#include <condition_variable>

namespace Korva::KRGenTL {

/// What a device shares with its stream, which may outlive it: the producer's device handle and the adapter through
/// which every access of the camera goes, under one lock.
struct GenTLDeviceLink {
    explicit GenTLDeviceLink(std::shared_ptr<DeviceSignals> signals);

    /// The device mutex: guards the adapter and every access made through it. A thread may take it again.
    std::recursive_mutex mutex;
    std::unique_ptr<CGenTLProtocolAdapter> adapter;
    std::atomic<GenTL::DEV_HANDLE> handle = nullptr;
    const std::shared_ptr<DeviceSignals> signals;
    /// Delivers the stream's frame events on the thread "StreamEvent".
    TEventPump<structStreamEventInfo> streamEvents;

    /// Queues a frame event for the subscribers; with none, nothing wakes the thread.
    void pushStreamEvent(const structStreamEventInfo& event)
    {
        if (signals->wantsStreamEvents())
            streamEvents.push(event);
    }

    /// Runs `access` on the adapter under the mutex; false without an adapter.
    template <class Access>
    bool withAdapter(Access&& access)
    {
        const std::lock_guard lock(mutex);
        return adapter && access(*adapter);
    }
};

/// A camera behind an interface of the loaded producer.
///
/// It holds no lock while it waits for a thread or runs a callback. Its owner calls connect(), disConnect() and the
/// channel operations one at a time.
class CGenTLDevice final : public CDeviceBase, private IDeviceLogPort {
public:
    CGenTLDevice(const CTLInfo& info, TLInterfacePtr parent);
    ~CGenTLDevice() override;

    using CDeviceBase::connect;
    bool connect() override;
    bool disConnect() override;
    bool isConnected(bool live) override;
    bool getType(uint32_t& type) override;

    bool setHeartbeatIntervel(uint16_t milliseconds) override;
    bool getHeartbeatIntervel(uint16_t& milliseconds) override;
    bool setAnswerTimeout(uint16_t milliseconds) override;
    bool getAnswerTimeout(uint16_t& milliseconds) override;

    // A register moves at most 8 bytes.
    bool setRegister(uint64_t address, uint64_t value, uint32_t& length, bool acknowledge) override;
    bool setRegisterMulti(uint16_t count, const uint64_t* addresses, const uint64_t* values, uint32_t& length,
                          uint16_t& index, bool acknowledge) override;
    bool getRegister(uint64_t address, uint64_t* value, uint32_t& length, bool acknowledge) override;
    bool getRegisterMulti(uint16_t count, const uint64_t* addresses, uint64_t* values, uint32_t& length,
                          uint16_t& index, bool acknowledge) override;
    bool readMemory(uint8_t* buffer, uint64_t address, uint32_t& length) override;
    bool writeMemory(const uint8_t* buffer, uint64_t address, uint32_t& length) override;

    /// GenTL devices have no message channel.
    bool openMessageChannel(uint16_t channel) override;
    bool closeMessageChannel(uint16_t channel) override;
    bool openStreamChannel(const TLStreamPtr& stream, uint16_t channel) override;
    bool closeStreamChannel(const TLStreamPtr& stream) override;
    bool downLoadXML(uint8_t*& data, uint32_t& length, Infra::CString& fileName) override;

    GenTL::DEV_HANDLE getDeviceHandle() const { return m_link->handle; }

private:
    // What the camera's own log needs of it.
    bool isLive() override { return isConnected(true); }
    /// The log ends once the camera is lost: a reconnection starts it anew.
    bool isOpen() override { return m_bConnected && m_bOnline && !m_bDisconnecting; }
    bool readMemory(uint64_t address, std::span<uint8_t> data) override;
    bool writeMemory(uint64_t address, std::span<const uint8_t> data) override;
    DeviceLogIdentity identity() override;

    bool hasDeviceLog() const;
    void close();
    void runHeartbeat(const std::stop_token& stop);
    /// Whether "Width" reads above 0 within the time-out; empty when a disconnect interrupted the probe.
    std::optional<bool> probe(const std::stop_token& stop);
    bool pause(const std::stop_token& stop, std::chrono::milliseconds duration);
    void registerConnected();
    void unregisterConnected();

    const TLInterfacePtr m_pInterface;
    /// From the start of an open to the end of the close: the producer then keeps the modules that it stands on.
    std::optional<DeviceHold> m_hold;
    const std::shared_ptr<GenTLDeviceLink> m_link;
    XmlFileInfo m_XmlFileInfo;

    std::atomic<bool> m_bConnected = false;
    std::atomic<bool> m_bOnline = false;
    std::atomic<bool> m_bDisconnecting = false;
    std::atomic<uint32_t> m_heartbeatInterval = 1500;
    const uint32_t m_heartbeatTimeout = 3000;
    std::atomic<uint16_t> m_answerTimeout = 1000;
    int64_t m_lastWidth = 0; ///< the last "Width" that the heartbeat read in its cycle; only its thread uses it

    std::mutex m_pauseMutex;
    std::condition_variable_any m_pauseChanged;
    CWorker m_heartbeatThread{"Heartbeat"};
    /// For a device that is no GigE Vision camera, a command file in the working directory switches it on.
    CDeviceLog m_deviceLog{*this, DeviceLogRows::genTL};
};

} // namespace Korva::KRGenTL
