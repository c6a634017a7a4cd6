#pragma once

#include "foundation/utils/Signal.h"
#include "transport/common/Component.h"
#include "transport/common/DeviceLog.h"
#include "transport/contract/TLDevice.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace Korva::KRGenTL {

/// A device's subscribers. Its threads share them, so that a callback may drop the last reference to the device.
struct DeviceSignals {
    explicit DeviceSignals(int eventSlots = 2, int stateSlots = 1, int streamEventSlots = 1)
        : state(stateSlots), event(eventSlots), streamEvent(streamEventSlots)
    {}

    Infra::TSignal<const std::string&> state;
    Infra::TSignal<const SEventParam&> event;
    Infra::TSignal<const structStreamEventInfo&> streamEvent;
    /// What the stream-event callback said last of its own subscribers (ITLDevice::setStreamEventDemand).
    std::atomic<bool> streamEventDemand = true;

    /// Whether a record of the stream would reach anyone. Asked for every frame, so it takes no lock: a callback
    /// attached meanwhile may or may not be counted.
    bool wantsStreamEvents() const
    {
        return streamEvent.count() != 0 && streamEventDemand.load(std::memory_order_relaxed);
    }
};

/// What the devices of all stacks have in common: the information record and the subscriptions.
class CDeviceBase : public TComponent<ITLDevice> {
public:
    /// The user-defined name.
    std::string getName() override;
    void getInformation(CTLInfo& info) override;
    bool setInformation(const CTLInfo& info) override;

    // Attaching a callback twice is not an error.
    bool attachState(StateProc proc) override;
    bool detachState(StateProc proc, bool wait) override;
    bool attachEvent(EventProc proc) override;
    bool detachEvent(EventProc proc, bool wait) override;
    bool attachStreamEvent(StreamEventProc proc) override;
    bool detachStreamEvent(StreamEventProc proc, bool wait) override;
    void setStreamEventDemand(bool wanted) override;

    /// Entry by entry through setRegister() and getRegister(); the first that fails ends it and names its index.
    bool setRegisterMulti(uint16_t count, const uint64_t* addresses, const uint64_t* values, uint32_t& length,
                          uint16_t& index, bool acknowledge) override;
    bool getRegisterMulti(uint16_t count, const uint64_t* addresses, uint64_t* values, uint32_t& length,
                          uint16_t& index, bool acknowledge) override;

protected:
    static constexpr int defaultEventSlots = 2;

    /// `eventSlots` is the number of event callbacks that may be attached at once. A device whose subscribers cannot
    /// be made logs `signalsMissing` and goes on with none, so that each attach is refused; without that line, the
    /// failure is thrown.
    CDeviceBase(const char* versionName, CTLInfo info, int eventSlots = defaultEventSlots,
                const char* signalsMissing = nullptr);

    CTLInfo information() const;
    const std::shared_ptr<DeviceSignals>& signals() const { return m_signals; }

private:
    const std::shared_ptr<DeviceSignals> m_signals;
    mutable std::mutex m_infoMutex;
    CTLInfo m_info;
};

/// What a camera's own log needs of its device, through the device's own memory access and information.
class CDeviceLogPort final : public IDeviceLogPort {
public:
    /// `isOpen` is the device's own test of whether the log may go on.
    CDeviceLogPort(CDeviceBase& device, std::function<bool()> isOpen) : m_device(device), m_isOpen(std::move(isOpen)) {}

    bool isLive() override { return m_device.isConnected(true); }
    bool isOpen() override { return m_isOpen(); }
    bool readMemory(uint64_t address, std::span<uint8_t> data) override;
    bool writeMemory(uint64_t address, std::span<const uint8_t> data) override;
    DeviceLogIdentity identity() override;

private:
    CDeviceBase& m_device;
    const std::function<bool()> m_isOpen;
};

} // namespace Korva::KRGenTL
