/*
 * Takes events from a camera's event subscription and passes them to the handle's automatic
 * recovery or, as zero-padded C records, to the application. The constructor ties each link to a
 * delivery procedure through linkTo(); that procedure fills a record on its stack and
 * callApplication() hands it to whatever the slot holds then. Link and slot are separate state: a
 * link may stay subscribed for the recovery with an empty slot, and a slot may outlast its link
 * while the camera is away. After a reconnection a new event subscription must exist before
 * renew() moves the links to it.
 */
#include "api/iqx/HandleEvents.h"

#include "api/common/TextArray.h"
#include "api/iqx/IQXHandle.h"

#include <cstdio>
#include <cstring>

namespace Korva::GenICam {
namespace {

/// A C record whose padding is zero too: applications copy, compare and send these as bytes.
template <class CRecord>
struct Zeroed : CRecord {
    Zeroed() { std::memset(static_cast<CRecord*>(this), 0, sizeof(CRecord)); }
};

/// What the trace says of an event.
struct Detail {
    Detail(const char* format, unsigned id, uint64_t blockId, uint64_t timestamp)
    {
        // With the trace off, text stays the empty string, so callers can pass it on and no event
        // pays for the formatting.
        if (!DUzEre::isTraceEnabled())
            return;
        const int used = std::snprintf(text, sizeof text, format, id);
        // Appends at the end of the first part: ID 0x9001, block 7 and time 100 give
        // "EventId=[0x9001], BlockID=[7], Timestamp=[100], ". With the two formats used here the
        // longest result is 93 characters, so the 128 suffice; a longer format needs that sum done
        // again.
        std::snprintf(text + used, sizeof text - used, ", BlockID=[%" PRIu64 "], Timestamp=[%" PRIu64 "], ", blockId,
                      timestamp);
    }

    char text[128] = "";
};

// The record lives on the caller's stack, so the application may use the pointer only until its
// procedure returns.
template <class Record, class CRecord>
void callApplication(const CIQXHandle& handle, const CHandleEvents::Kind<Record, CRecord>& kind,
                     const Zeroed<CRecord>& record, const char* name, const char* detail, DUzEre::CallSite site = {})
{
    // The slot is read once, so the procedure tested is the one called, with its own user pointer,
    // even if the application replaces it meanwhile.
    if (const auto callback = kind.slot.get()) {
        const CCallbackScope scope(name, detail, handle.getSerialNumber(), site);
        callback.proc(&record, callback.user);
    }
}

template <class Record, class CRecord>
void copyMessage(const Record& event, CRecord& record)
{
    record.eventID = event.eventID;
    record.channelID = event.channelID;
    record.blockID = event.blockID;
    record.timestamp = event.timestamp;
}

template <class Record>
Detail describeMessage(const Record& event)
{
    return {"EventId=[0x%x]", event.eventID, event.blockID, event.timestamp};
}

// While automatic reconnection is on, the application hears nothing of connection events: offline
// and online drive the recovery, and other values are dropped.
void connectCallBackProc(CIQXHandle& handle, const SConnectArg& event)
{
    if (!handle.state().isAutoReConnect()) {
        Zeroed<IQX_SConnectArg> record;
        record.event = event.event;
        callApplication(handle, handle.events().connection, record, nullptr, "");
    } else if (event.event == SConnectArg::offLine) {
        handle.deviceOffLine();
    } else if (event.event == SConnectArg::onLine) {
        handle.deviceOnLine();
    }
}

void streamCallBackProc(CIQXHandle& handle, const SStreamArg& event)
{
    // A channel error with automatic grabbing on is consumed by the restart of the stream. Other
    // stream events, and this one with the switch off, go to the application.
    if (event.streamEventStatus == SStreamArg::streamEventStreamChannelError && handle.state().isAutoGrabing())
        return handle.deviceReGrabing();

    Zeroed<IQX_SStreamArg> record;
    record.channel = event.channel;
    record.blockID = event.blockID;
    record.timestamp = event.timestamp;
    record.streamEventStatus = event.streamEventStatus;
    record.status = event.status;
    const Detail detail("StreamEvent=[%d]", event.streamEventStatus, event.blockID, event.timestamp);
    callApplication(handle, handle.events().stream, record, "StreamEvent", detail.text);
}

void paramUpdateCallBackProc(CIQXHandle& handle, const SParamUpdataArg& event)
{
    // Must outlive the callback, since the record only borrows the array of names.
    const TextArray names(event.paramNamesList);
    Zeroed<IQX_SParamUpdateArg> record;
    record.isPoll = event.isPoll;
    record.paramCnt = names.count;
    record.pParamNames = names.texts.get();
    callApplication(handle, handle.events().paramUpdate, record, "ParamUpdate", "");
}

void msgChannelCallBackProc(CIQXHandle& handle, const SMsgChannelArg& event)
{
    const TextArray names(event.paramNamesList);
    Zeroed<IQX_SMsgChannelArg> record;
    copyMessage(event, record);
    record.paramCnt = names.count;
    record.pParamNames = names.texts.get();
    // The temporary Detail lives until the end of this full expression, so its text stays valid
    // throughout the callback.
    callApplication(handle, handle.events().msgChannel, record, "MsgChannel", describeMessage(event).text);
}

void msgChannelCallBackProcEx(CIQXHandle& handle, const SMsgEventArg& event)
{
    Zeroed<IQX_SMsgChannelArgEx> record;
    copyMessage(event, record);
    record.eventData = event.eventData;
    record.eventDataLen = event.eventDataLen;
    callApplication(handle, handle.events().msgEvent, record, "MsgChannelEx", describeMessage(event).text);
}

template <class Record>
TEventLink<Record> linkTo(const std::shared_ptr<CIQXHandle>& handle, void (*deliver)(CIQXHandle&, const Record&),
                          typename TEventLink<Record>::Operation subscribe,
                          typename TEventLink<Record>::Operation unsubscribe)
{
    // The handle owns the links and a link owns this procedure, so a shared pointer here would be
    // a cycle that keeps the handle from ever being freed. Locking the weak one keeps the handle
    // alive during delivery, and an event that comes after its end is dropped.
    const auto proc = [weak = std::weak_ptr(handle), deliver](const Record& event) {
        if (const auto alive = weak.lock())
            deliver(*alive, event);
    };
    return {proc, subscribe, unsubscribe, handle->getSerialNumber()};
}

} // namespace

// The handle must already belong to a shared pointer, because the procedures keep weak references
// taken from it. The session is held by reference and has to outlive this object.
CHandleEvents::CHandleEvents(const std::shared_ptr<CIQXHandle>& handle)
    : connection{linkTo(handle, connectCallBackProc, {&IEventSubscribe::subscribeConnectArgs, "subscribeConnectArgs"},
                        {&IEventSubscribe::unsubscribeConnectArgs, "unsubscribeConnectArgs"})},
      stream{linkTo(handle, streamCallBackProc, {&IEventSubscribe::subscribeStreamArg, "SubscribeStreamArg"},
                    {&IEventSubscribe::unsubscribeStreamArg, "unsubscribeStreamArg"})},
      paramUpdate{linkTo(handle, paramUpdateCallBackProc,
                         {&IEventSubscribe::subscribeParamUpdate, "SubscribeParamUpdate"},
                         {&IEventSubscribe::unsubscribeParamUpdate, "unsubscribeParamUpdate"})},
      msgChannel{linkTo(handle, msgChannelCallBackProc, {&IEventSubscribe::subscribeMsgChannel, "SubscribeMsgChannel"},
                        {&IEventSubscribe::unsubscribeMsgChannel, "unsubscribeMsgChannel"})},
      msgEvent{linkTo(handle, msgChannelCallBackProcEx, {&IEventSubscribe::subscribeMsgEvent, "subscribeMsgEvent"},
                      {&IEventSubscribe::unsubscribeMsgEvent, "unsubscribeMsgEvent"})},
      m_session(handle->session())
{}

// Without an event subscription there is nothing to give up, which counts as success. The slots
// stay filled, as renewMessages() later tells from them whether to subscribe again.
bool CHandleEvents::suspendMessages(DUzEre::CallSite site)
{
    const IEventSubscribePtr events = m_session.getEventSubscribe();
    return !events || (msgChannel.link.set(*events, false, site) && msgEvent.link.set(*events, false, site));
}

namespace {

template <class... Kinds>
void drop(const IEventSubscribePtr& events, Kinds&... kinds)
{
    const auto dropOne = [&](auto& kind) {
        // The slot is emptied first, and also without an event subscription, so an event that
        // arrives while the link is being undone finds no procedure. A link that fails to go does
        // not hold up the next.
        kind.slot.set({});
        if (events)
            kind.link.set(*events, false);
    };
    (dropOne(kinds), ...);
}

/// A message channel given up with its connection is asked for again while the application's procedure is there.
template <class Record, class CRecord>
bool renewMessages(CHandleEvents::Kind<Record, CRecord>& kind, IEventSubscribe& events)
{
    // A link still subscribed moves to the new event subscription. One that suspendMessages()
    // undid is subscribed afresh if its slot is filled; with an empty slot there is nothing to do,
    // and that is success.
    return kind.link.isSubscribed() ? kind.link.renew(events) : !kind.slot.get() || kind.link.set(events, true);
}

} // namespace

// Needs an event subscription, which rebuildSession() creates and checks just before. It stops at
// the first failure, and resumeSession() may then run it again from the start, so links already
// renewed are renewed once more.
bool CHandleEvents::renew()
{
    const IEventSubscribePtr events = m_session.getEventSubscribe();
    // The first three are still attached, unless a discovery has replaced the camera meanwhile.
    return connection.link.renew(*events) && stream.link.renew(*events) && paramUpdate.link.renew(*events) &&
           renewMessages(msgChannel, *events) && renewMessages(msgEvent, *events);
}

void CHandleEvents::unsubscribeAll()
{
    drop(m_session.getEventSubscribe(), connection, paramUpdate, stream, msgChannel, msgEvent);
}

void CHandleEvents::forgetConnectionAndStream()
{
    drop(m_session.getEventSubscribe(), connection, stream);
}

// Unlike renew(), it goes on after a failure, so one kind that cannot be carried over does not
// cost the others theirs.
void CHandleEvents::keepOthers()
{
    if (const IEventSubscribePtr events = m_session.getEventSubscribe()) {
        paramUpdate.link.renew(*events);
        renewMessages(msgChannel, *events);
        renewMessages(msgEvent, *events);
    }
}

} // namespace Korva::GenICam
