#pragma once

#include "foundation/utils/Signal.h"
#include "transport/common/Component.h"
#include "transport/contract/TLDevice.h"

#include <memory>
#include <mutex>

namespace Korva::KRGenTL {

/// A device's subscribers. Its threads share them, so that a callback may drop the last reference to the device.
struct DeviceSignals {
    Infra::TSignal<const std::string&> state{1};
    Infra::TSignal<const SEventParam&> event{2};
    Infra::TSignal<const structStreamEventInfo&> streamEvent{1};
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

protected:
    CDeviceBase(const char* versionName, CTLInfo info);

    CTLInfo information() const;

    /// Each register in turn through getRegister() or setRegister(); the first failure ends it, and a write tells its
    /// index. Null arrays are refused.
    bool getEachRegister(uint16_t count, const uint64_t* addresses, uint64_t* values, uint32_t& length,
                         bool acknowledge, uint16_t* index = nullptr);
    bool setEachRegister(uint16_t count, const uint64_t* addresses, const uint64_t* values, uint32_t& length,
                         uint16_t& index, bool acknowledge);
    const std::shared_ptr<DeviceSignals>& signals() const { return m_signals; }

private:
    const std::shared_ptr<DeviceSignals> m_signals = std::make_shared<DeviceSignals>();
    mutable std::mutex m_infoMutex;
    CTLInfo m_info;
};

} // namespace Korva::KRGenTL
