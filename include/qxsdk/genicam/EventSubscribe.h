#pragma once

#include "qxsdk/core/EventRecords.h"
#include "qxsdk/export.h"
#include "qxsdk/infra/Function.h"
#include "qxsdk/memory/SharedPtr.h"

namespace Korva::GenICam {

/// Subscribes callbacks to the events of one camera; made by CSystem::createEventSubscribe(). Each event record tells
/// on which thread it is delivered. Any thread may call, callbacks included.
///
/// A camera takes ten subscribers of each kind. Subscribing a plain callback twice succeeds and changes nothing. An Ex
/// callback gets `pUser` as its second argument; such a pair serves one camera at a time, and is refused a second time.
///
/// Subscriptions outlive this object. Unsubscribing takes a callback equal to the subscribed one, and does not wait for
/// a call that has already begun: bind the callback to a TSharedPtr if its object is to go right afterwards.
class QX_API IEventSubscribe {
public:
    template <class Record>
    using Proc = Infra::TFunction1<void, const Record&>;
    template <class Record>
    using ProcEx = Infra::TFunction2<void, const Record&, void*>;

    virtual ~IEventSubscribe() = default;

    /// The camera was lost, or is back.
    virtual bool subscribeConnectArgs(const Proc<SConnectArg>& proc) = 0;
    virtual bool unsubscribeConnectArgs(const Proc<SConnectArg>& proc) = 0;
    /// Features for which a node has been made have changed.
    virtual bool subscribeParamUpdate(const Proc<SParamUpdataArg>& proc) = 0;
    virtual bool unsubscribeParamUpdate(const Proc<SParamUpdataArg>& proc) = 0;
    /// A frame was handed out or given up, or the stream broke.
    virtual bool subscribeStreamArg(const Proc<SStreamArg>& proc) = 0;
    virtual bool unsubscribeStreamArg(const Proc<SStreamArg>& proc) = 0;

    /// The same three kinds, with a user pointer.
    virtual bool subscribeConnectArgsEx(const ProcEx<SConnectArg>& proc, void* pUser) = 0;
    virtual bool unsubscribeConnectArgsEx(const ProcEx<SConnectArg>& proc, void* pUser) = 0;
    virtual bool subscribeParamUpdateEx(const ProcEx<SParamUpdataArg>& proc, void* pUser) = 0;
    virtual bool unsubscribeParamUpdateEx(const ProcEx<SParamUpdataArg>& proc, void* pUser) = 0;
    virtual bool subscribeStreamArgEx(const ProcEx<SStreamArg>& proc, void* pUser) = 0;
    virtual bool unsubscribeStreamArgEx(const ProcEx<SStreamArg>& proc, void* pUser) = 0;

    /// A GigE Vision camera sent an event. Subscribing opens its message channel; unsubscribing leaves that open.
    virtual bool subscribeMsgChannel(const Proc<SMsgChannelArg>& proc) = 0;
    virtual bool unsubscribeMsgChannel(const Proc<SMsgChannelArg>& proc) = 0;
    virtual bool subscribeMsgChannelEx(const ProcEx<SMsgChannelArg>& proc, void* pUser) = 0;
    virtual bool unsubscribeMsgChannelEx(const ProcEx<SMsgChannelArg>& proc, void* pUser) = 0;

    /// How many parameter updates of all cameras may wait for delivery: 1024 unless set, any number if negative.
    virtual bool setMaxEventMsgQSize(int size) = 0;

    /// A camera sent an event; the record has its bytes. Subscribing opens the message channel; unsubscribing closes
    /// it, whoever else listens.
    virtual bool subscribeMsgEvent(const Proc<SMsgEventArg>& proc) = 0;
    virtual bool unsubscribeMsgEvent(const Proc<SMsgEventArg>& proc) = 0;
    virtual bool subscribeMsgEventEx(const ProcEx<SMsgEventArg>& proc, void* pUser) = 0;
    virtual bool unsubscribeMsgEventEx(const ProcEx<SMsgEventArg>& proc, void* pUser) = 0;
};

using IEventSubscribePtr = Memory::TSharedPtr<IEventSubscribe>;

} // namespace Korva::GenICam
