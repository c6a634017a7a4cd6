/*
 * Connects one device's callbacks to the subscribers of its events, and disconnects them again
 * when the bundle ends. Connection and stream events are posted to relays, whose own threads call
 * the subscribers; message events are handled directly on the transport's thread, so a slow
 * subscriber there holds the transport up. The callbacks hold queues, subscriber lists and a weak
 * device reference, but no pointer to the bundle, so one that is still running does not depend on
 * the bundle's life. The constructor attaches state, stream and messages in this order, and
 * stopListening detaches them in reverse.
 */
#include "core/events/EventSignals.h"

#include "core/camera/CameraImpl.h"
#include "core/camera/TLDeviceWrap.h"
#include "core/registry/InternalSystem.h"
#include "foundation/memory/AllocationFaults.h"

namespace Korva::GenICam {
namespace {

using KRGenTL::SEventParam;

constexpr int EventSources = 4;

// A callback that could not be attached is emptied. An empty one is the mark by which
// stopListening and settleStreamDemand know that there is nothing to detach or to settle.
template <typename Proc>
bool keepIfAttached(Proc& proc, bool attached, DUzEre::CallSite site = {})
{
    if (!attached) {
        QX_LOG_AT(site, DUzEre::priorityError, "attach state failed.");
        proc = {};
    }
    return attached;
}

template <typename Record>
Record describe(const SEventParam& event)
{
    // Value-initialised, so that fields which are not copied here, such as the event data, do not
    // hold garbage.
    Record record{};
    record.eventID = event.eventId;
    record.channelID = event.channelId;
    record.blockID = event.blockId;
    record.timestamp = event.timeStamp;
    return record;
}

/// Hands the events of a device's message channel on, on the transport's thread.
struct MessageListener {
    Memory::TWeakPtr<CTLDeviceWrap> device;
    Infra::CString cameraKey;
    bool isGigEVision;
    std::shared_ptr<CEventGate> gate;
    EventSignals::SubscribersPtr<SMsgChannelArg> channelSubscribers;
    EventSignals::SubscribersPtr<SParamUpdataArg> updateSubscribers;
    EventSignals::SubscribersPtr<SMsgEventArg> dataSubscribers;

    void operator()(const SEventParam& event) const
    {
        // Held until the function returns, so it spans the calls of the subscribers. An event that
        // gets no pass is dropped without a log line.
        const CEventGate::Pass pass(*gate);
        if (!pass)
            return;
        // A device may go on reporting after its wrapper, whose bundle has then lost its camera.
        if (device.expired()) {
            // Each source that listens says so: the channel's of a GigE Vision device, and the data's.
            for (int source = isGigEVision ? 2 : 1; source > 0; --source)
                QX_LOG_ERROR("device invalid.");
            return;
        }
        // The features take in the event's data before anybody is notified, so that a subscriber
        // who reads them finds the new values. If the camera is not found, only the data
        // subscribers below hear of the event.
        if (isGigEVision && updateFeatures(event)) {
            notify(*channelSubscribers, describe<SMsgChannelArg>(event));
            notify(*updateSubscribers, SParamUpdataArg());
        }
        notify(*dataSubscribers, withData(event));
    }

    bool updateFeatures(const SEventParam& event) const
    {
        const auto camera = CInternalSystem::getInstance()->getCameraPtr(cameraKey);
        if (!camera) {
            QX_LOG_ERROR("getCameraPtr return NULL.");
            return false;
        }
        // An event without data leaves the features as they are, but still counts as a success, so
        // its subscribers are notified.
        if (event.dataLength != 0)
            camera->impl().attachExtendBuffer(CInternalCamera::Impl::extendEventData, event.data, event.dataLength);
        return true;
    }

    SMsgEventArg withData(const SEventParam& event) const
    {
        // The sizes come from the wire: an event may be shorter than its own header.
        const uint32_t header = isGigEVision ? std::min(event.headerSize, event.eventSize) : 0;
        auto record = describe<SMsgEventArg>(event);
        // With 24 bytes and a header of 16, the data starts at byte 16 and is 8 long. With 10
        // bytes and the same header, the minimum above makes the header 10 and the length 0, where
        // 10 - 16 would wrap to a huge unsigned number. Other devices hand on the whole event.
        record.eventData = event.data + header;
        record.eventDataLen = event.eventSize - header;
        return record;
    }
};

} // namespace

EventSignals::EventSignals(const Memory::TSharedPtr<CTLDeviceWrap>& device)
    : m_device(device), m_address(device.get()), m_key(device->getKey()),
      m_connectionRelay(subscribers<SConnectArg>(), deviceCheck(), "cameraState", "CLinkEvt::cameraStateThread"),
      m_streamRelay(subscribers<SStreamArg>(), deviceCheck(), "streamEvtTranspond",
                    "StreamEvt::streamEvtTranspondThread")
{
    // A failure halfway leaves no callback of a bundle that never was on the device.
    try {
        listenToState(*device);
        listenToStream(*device);
        listenToMessages(*device);
    } catch (...) {
        // The destructor does not run for an object whose constructor threw, so the callbacks
        // attached so far are detached here.
        stopListening(*device);
        throw;
    }
}

std::function<bool()> EventSignals::deviceCheck() const
{
    // Captures a copy of the weak reference instead of `this`, because a relay's thread may still
    // ask after the bundle is gone.
    return [device = m_device] { return !device.expired(); };
}

EventSignals::~EventSignals()
{
    // The lock keeps the wrapper alive while the callbacks are detached. The relays are members
    // and end after this body, when the device no longer has the callbacks that feed them.
    const auto device = m_device.lock();
    if (!device) {
        // Each of the bundle's sources tells it: connection, stream, message channel and message event.
        for (int source = 0; source < EventSources; ++source)
            QX_LOG_ERROR("device invalid.");
        return;
    }
    stopListening(*device);
}

void EventSignals::stopListening(CTLDeviceWrap& device)
{
    if (m_messageProc)
        device.detachEvent(m_messageProc, true);
    if (m_streamEventProc)
        device.detachStreamEvent(m_streamEventProc, true);
    if (m_stateProc)
        device.detachState(m_stateProc, true);
}

void EventSignals::listenToState(CTLDeviceWrap& device)
{
    // Other states than these two are ignored.
    m_stateProc = [queue = m_connectionRelay.queue()](const std::string& state) {
        if (state == "disconnected")
            queue->post({SConnectArg::offLine});
        else if (state == "connected")
            queue->post({SConnectArg::onLine});
    };
    // The thread starts only if there is a source for it. The queue exists already, so an event
    // between the attach and the start finds it ready.
    if (keepIfAttached(m_stateProc, device.attachState(m_stateProc)))
        m_connectionRelay.start();
}

void EventSignals::listenToStream(CTLDeviceWrap& device)
{
    m_streamEventProc = [queue = m_streamRelay.queue()](const KRGenTL::structStreamEventInfo& event) {
        queue->post({.channel = event.channel,
                     .blockID = event.blockId,
                     .timestamp = event.timeStamp,
                     .streamEventStatus = event.streamEvent,
                     .status = event.status});
    };
    if (keepIfAttached(m_streamEventProc, device.attachStreamEvent(m_streamEventProc))) {
        // With no subscribers yet, this switches the demand off; the factory settles it again
        // after each attach and detach.
        settleStreamDemand(device);
        m_streamRelay.start();
    }
}

void EventSignals::settleStreamDemand(CTLDeviceWrap& device) const
{
    // Derived from the current count rather than counted up and down, so settling twice does no
    // harm. The factory's mutex is held on every call, from the constructor as well.
    if (m_streamEventProc)
        device.setStreamEventDemand(subscribers<SStreamArg>()->count() > 0);
}

void EventSignals::listenToMessages(CTLDeviceWrap& device)
{
    // State and stream may be attached by now. If memory runs out from here on, the constructor
    // detaches them and the factory turns the std::bad_alloc into a refused attach.
    Memory::beforeAllocating(Memory::FallibleAllocation::eventSignals);
    m_messageProc = MessageListener{.device = m_device,
                                    .cameraKey = m_key,
                                    .isGigEVision = device.getType() == CInternalCamera::typeGige,
                                    .gate = device.eventGate(),
                                    .channelSubscribers = subscribers<SMsgChannelArg>(),
                                    .updateSubscribers = subscribers<SParamUpdataArg>(),
                                    .dataSubscribers = subscribers<SMsgEventArg>()};
    // The result is not needed, as no relay waits to be started. Without message events the bundle
    // still serves connection and stream.
    keepIfAttached(m_messageProc, device.attachEvent(m_messageProc));
}

} // namespace Korva::GenICam
