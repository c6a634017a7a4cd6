#pragma once

#include "core/events/EventRelay.h"
#include "qxsdk/core/EventRecords.h"
#include "transport/contract/TLDevice.h"

#include <memory>
#include <tuple>

namespace Korva::GenICam {

class CTLDeviceWrap;

/// The subscribers of one camera, and the callbacks on its device that feed them. Connection and stream events pass
/// through a relay; message-channel events are delivered on the transport's own thread.
class EventSignals {
public:
    template <typename Record>
    using SubscribersPtr = std::shared_ptr<TSubscribers<Record>>;

    explicit EventSignals(const Memory::TSharedPtr<CTLDeviceWrap>& device);
    /// Waits for running deliveries, except the caller's own.
    ~EventSignals();

    template <typename Record>
    const SubscribersPtr<Record>& subscribers() const
    {
        return std::get<SubscribersPtr<Record>>(m_subscribers);
    }

    /// Tells the device whether its stream's records have anyone to reach, so that a plain frame wakes none of its
    /// threads while nobody listens to stream events. The owner serialises the calls, and makes one after every
    /// change of the stream subscribers.
    void settleStreamDemand(CTLDeviceWrap& device) const;

    /// Runs the work on the thread that delivers the connection events, after those that wait. Nothing runs if that
    /// thread was never started.
    void runOnConnectionThread(std::function<void()> work) const { m_connectionRelay.queue()->run(std::move(work)); }
    bool isConnectionThread() const { return m_connectionRelay.queue()->isDelivering(); }

    const Memory::TWeakPtr<CTLDeviceWrap>& device() const { return m_device; }
    bool belongsTo(const CTLDeviceWrap* device) const { return device == m_address && !m_device.expired(); }
    const Infra::CString& key() const { return m_key; }

private:
    template <typename... Records>
    struct SubscriberSet : std::tuple<SubscribersPtr<Records>...> {
        static constexpr int slots = 10;
        SubscriberSet() : std::tuple<SubscribersPtr<Records>...>(std::make_shared<TSubscribers<Records>>(slots)...) {}
    };

    std::function<bool()> deviceCheck() const;
    void listenToState(CTLDeviceWrap& device);
    void listenToStream(CTLDeviceWrap& device);
    void listenToMessages(CTLDeviceWrap& device);
    void stopListening(CTLDeviceWrap& device);

    const Memory::TWeakPtr<CTLDeviceWrap> m_device;
    const CTLDeviceWrap* const m_address; // only compared
    const Infra::CString m_key;

    const SubscriberSet<SConnectArg, SStreamArg, SParamUpdataArg, SMsgChannelArg, SMsgEventArg> m_subscribers;
    TEventRelay<SConnectArg, true> m_connectionRelay;
    TEventRelay<SStreamArg> m_streamRelay;

    // Each owns what it uses, since a device may still report while its wrapper is being destroyed. Empty if refused.
    KRGenTL::ITLDevice::StateProc m_stateProc;
    KRGenTL::ITLDevice::StreamEventProc m_streamEventProc;
    KRGenTL::ITLDevice::EventProc m_messageProc;
};

} // namespace Korva::GenICam
