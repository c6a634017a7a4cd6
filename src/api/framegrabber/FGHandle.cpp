#include "api/framegrabber/FGHandle.h"

#include <cstring>

namespace Korva::GenICam {
namespace {

/// A C record whose padding is zero too: applications copy, compare and send these as bytes.
template <class CRecord>
struct Zeroed : CRecord {
    Zeroed() { std::memset(static_cast<CRecord*>(this), 0, sizeof(CRecord)); }
};

template <class CRecord>
void callApplication(const TCallbackSlot<const CRecord>& slot, const CRecord& record, const char* serialNumber)
{
    if (const auto callback = slot.get()) {
        const CCallbackScope scope(nullptr, "", serialNumber);
        callback.proc(&record, callback.user);
    }
}

} // namespace

CFGHandle::CFGHandle(const ICameraPtr& camera, const char* pumpName)
    : m_session(camera, pumpName,
                {.failurePriority = DUzEre::priorityError,
                 .missingStreamPriority = DUzEre::priorityError,
                 .namesProcessor = false})
{}

CFGHandle::~CFGHandle()
{
    // Whoever drops the last reference must not leave a procedure of ours attached to a subscription that lives on.
    CFGHandle::unsubscribeArgsAll();
    m_session.pump().stop();
}

template <class Record, class Self>
std::unique_ptr<TEventLink<Record>> CFGHandle::linkTo(void (*deliver)(Self&, const Record&),
                                                      typename TEventLink<Record>::Operation subscribe,
                                                      typename TEventLink<Record>::Operation unsubscribe)
{
    const auto proc = [weak = weak_from_this(), deliver](const Record& event) {
        if (const auto alive = weak.lock())
            deliver(static_cast<Self&>(*alive), event);
    };
    return std::make_unique<TEventLink<Record>>(proc, subscribe, unsubscribe, getSerialNumber());
}

void CFGHandle::linkEvents()
{
    m_messages.link = linkTo(deliverMessage, {&IEventSubscribe::subscribeMsgEvent, "subscribeMsgEvent"},
                             {&IEventSubscribe::unsubscribeMsgEvent, "unsubscribeMsgEvent"});
}

int CFGHandle::createStreamSource(DUzEre::CallSite site)
{
    if (m_session.createStreamSource())
        return IQX_OK;
    QX_LOG_AT(site, DUzEre::priorityError, "The m_streamSptr is NULL!");
    return IQX_ERR_OBJECT_MISSING;
}

int CFGHandle::createEventSubscribe(DUzEre::CallSite site)
{
    QX_LOG_AT(site, DUzEre::priorityInfo, "begin, SerialNumber=[%s]", getSerialNumber());
    // What was subscribed to the object that goes is forgotten with it.
    unsubscribeArgsAll();
    if (!m_session.createEventSubscribe()) {
        QX_LOG_AT(site, DUzEre::priorityError, "The m_eventSubscribeSptr is NULL!");
        return IQX_ERR_OBJECT_MISSING;
    }
    QX_LOG_AT(site, DUzEre::priorityInfo, "end, SerialNumber=[%s]", getSerialNumber());
    return IQX_OK;
}

bool CFGHandle::disConnect(DUzEre::CallSite site)
{
    return m_session.disConnect(site);
}

int CFGHandle::attachGrabbing(TCallback<IQX_Frame> callback)
{
    return m_session.pump().attach(callback) ? IQX_OK : IQX_ERR_GENERAL;
}

template <class Record, class CRecord>
int CFGHandle::subscribe(const CCall& call, Kind<Record, CRecord>& kind, TCallback<const CRecord> callback)
{
    const IEventSubscribePtr events = m_session.getEventSubscribe();
    if (!events) {
        call.missing("m_eventSubscribeSptr");
        return IQX_ERR_PARAM;
    }
    kind.slot.set(callback);
    return kind.link->set(*events, static_cast<bool>(callback), call.site()) ? IQX_OK : IQX_ERR_OBJECT_MISSING;
}

template <class Record, class CRecord>
void CFGHandle::drop(Kind<Record, CRecord>& kind, IEventSubscribe* events)
{
    kind.slot.set({});
    if (events && kind.link)
        kind.link->set(*events, false);
}

int CFGHandle::subscribeMsgChannelArg(const CCall& call, TCallback<const IQX_FG_SMsgChannelArg> callback)
{
    return subscribe(call, m_messages, callback);
}

void CFGHandle::unsubscribeArgsAll()
{
    m_session.pump().attach({});
    drop(m_messages, m_session.getEventSubscribe().get());
}

CFGHandle::Procedures CFGHandle::procedures()
{
    return {.frames = m_session.pump().callback(), .messages = m_messages.slot.get()};
}

template <class Record, class CRecord>
void CFGHandle::resubscribe(Kind<Record, CRecord>& kind, TCallback<const CRecord> callback)
{
    const IEventSubscribePtr events = m_session.getEventSubscribe();
    if (!callback || !events || !kind.link)
        return;
    kind.slot.set(callback);
    kind.link->set(*events, true);
}

void CFGHandle::restore(const Procedures& procedures)
{
    resubscribe(m_messages, procedures.messages);
    if (procedures.frames)
        m_session.pump().attach(procedures.frames);
}

bool CFGHandle::holdsSession() const
{
    // The cameras behind a GigE card stream themselves.
    const bool streams = getStreamSource() || getCamera()->getType() == ICamera::typeGigECaptureCard;
    return streams && m_session.getEventSubscribe();
}

bool CFGHandle::isSetUp() const
{
    return getCamera()->isConnected() && holdsSession();
}

void CFGHandle::deliverMessage(CFGHandle& handle, const SMsgEventArg& event)
{
    Zeroed<IQX_FG_SMsgChannelArg> record;
    record.eventID = event.eventID;
    record.channelID = event.channelID;
    record.blockID = event.blockID;
    record.timestamp = event.timestamp;
    record.eventData = event.eventData;
    record.eventDataLen = event.eventDataLen;
    callApplication(handle.m_messages.slot, static_cast<const IQX_FG_SMsgChannelArg&>(record),
                    handle.getSerialNumber());
}

// A camera behind a card

DeviceHandle::DeviceHandle(const ICameraPtr& camera) : CFGHandle(camera, "camFrameCallBackProc") {}

std::shared_ptr<DeviceHandle> DeviceHandle::create(const ICameraPtr& camera)
{
    std::shared_ptr<DeviceHandle> handle(new DeviceHandle(camera));
    handle->linkEvents();
    return handle;
}

DeviceHandle::~DeviceHandle()
{
    drop(m_connection, m_session.getEventSubscribe().get());
}

void DeviceHandle::linkEvents()
{
    CFGHandle::linkEvents();
    m_connection.link = linkTo(deliverConnection, {&IEventSubscribe::subscribeConnectArgs, "subscribeConnectArgs"},
                               {&IEventSubscribe::unsubscribeConnectArgs, "unsubscribeConnectArgs"});
}

int DeviceHandle::subscribeConnect(const CCall& call, TCallback<const IQX_SConnectArg> callback)
{
    if (!m_session.getEventSubscribe()) {
        call.missing("m_eventSubscribeSptr");
        return IQX_ERR_PARAM;
    }
    QX_LOG_AT(call.site(), DUzEre::priorityInfo, "The auto reconnect enable is off.");
    return subscribe(call, m_connection, callback);
}

void DeviceHandle::unsubscribeArgsAll()
{
    drop(m_connection, m_session.getEventSubscribe().get());
    CFGHandle::unsubscribeArgsAll();
}

CFGHandle::Procedures DeviceHandle::procedures()
{
    Procedures procedures = CFGHandle::procedures();
    procedures.connection = m_connection.slot.get();
    return procedures;
}

void DeviceHandle::restore(const Procedures& procedures)
{
    resubscribe(m_connection, procedures.connection);
    CFGHandle::restore(procedures);
}

void DeviceHandle::deliverConnection(DeviceHandle& handle, const SConnectArg& event)
{
    Zeroed<IQX_SConnectArg> record;
    record.event = event.event;
    callApplication(handle.m_connection.slot, static_cast<const IQX_SConnectArg&>(record), handle.getSerialNumber());
}

// A capture card

FG_DeviceHandle::FG_DeviceHandle(const ICameraPtr& card) : CFGHandle(card, "frameCallBackProc") {}

std::shared_ptr<FG_DeviceHandle> FG_DeviceHandle::create(const ICameraPtr& card)
{
    std::shared_ptr<FG_DeviceHandle> handle(new FG_DeviceHandle(card));
    handle->linkEvents();
    return handle;
}

bool FG_DeviceHandle::disConnect(DUzEre::CallSite site)
{
    QX_LOG_AT(site, DUzEre::priorityInfo, "start.");
    m_session.pump().stop();
    QX_LOG_AT(site, DUzEre::priorityInfo, "stop thread.");
    if (!CFGHandle::disConnect(site))
        return false;
    QX_LOG_AT(site, DUzEre::priorityInfo, "end.");
    return true;
}

} // namespace Korva::GenICam
