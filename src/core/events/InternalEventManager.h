#pragma once

#include "qxsdk/core/EventRecords.h"
#include "qxsdk/export.h"
#include "qxsdk/infra/Function.h"
#include "qxsdk/memory/SharedPtr.h"

#include <memory>

namespace Korva::GenICam {

class CInternalCamera;

/// Subscribes callbacks to the events of one camera; each record tells on which thread it is delivered.
///
/// A camera takes ten subscribers of each kind. Subscribing a plain callback twice succeeds and changes nothing. A pair
/// of Ex callback and user pointer serves one camera at a time, and is refused the second time.
///
/// Subscriptions outlive the manager. Unsubscribing does not wait for a call that has already begun: bind the callback
/// to a TSharedPtr if its object is to go right afterwards. Every member may be called from any thread, callbacks
/// included.
class QX_API CInternalEventManager {
public:
    template <typename Record>
    using Proc = Infra::TFunction1<void, const Record&>;
    template <typename Record>
    using ProcEx = Infra::TFunction2<void, const Record&, void*>;

    explicit CInternalEventManager(const Memory::TSharedPtr<CInternalCamera>& camera);
    ~CInternalEventManager();

    bool subscribeConnectArgs(const Proc<SConnectArg>& proc);
    bool unsubscribeConnectArgs(const Proc<SConnectArg>& proc);
    bool subscribeConnectArgsEx(const ProcEx<SConnectArg>& proc, void* pUser);
    bool unsubscribeConnectArgsEx(const ProcEx<SConnectArg>& proc, void* pUser);

    bool subscribeParamUpdate(const Proc<SParamUpdataArg>& proc);
    bool unsubscribeParamUpdate(const Proc<SParamUpdataArg>& proc);
    bool subscribeParamUpdateEx(const ProcEx<SParamUpdataArg>& proc, void* pUser);
    bool unsubscribeParamUpdateEx(const ProcEx<SParamUpdataArg>& proc, void* pUser);

    bool subscribeStreamArg(const Proc<SStreamArg>& proc);
    bool unsubscribeStreamArg(const Proc<SStreamArg>& proc);
    bool subscribeStreamArgEx(const ProcEx<SStreamArg>& proc, void* pUser);
    bool unsubscribeStreamArgEx(const ProcEx<SStreamArg>& proc, void* pUser);

    /// Subscribing opens the device's message channel; unsubscribing leaves it open.
    bool subscribeMsgChannel(const Proc<SMsgChannelArg>& proc);
    bool unsubscribeMsgChannel(const Proc<SMsgChannelArg>& proc);
    bool subscribeMsgChannelEx(const ProcEx<SMsgChannelArg>& proc, void* pUser);
    bool unsubscribeMsgChannelEx(const ProcEx<SMsgChannelArg>& proc, void* pUser);

    /// Subscribing opens the device's message channel; unsubscribing closes it, whoever else listens.
    bool subscribeMsgEvent(const Proc<SMsgEventArg>& proc);
    bool unsubscribeMsgEvent(const Proc<SMsgEventArg>& proc);
    bool subscribeMsgEventEx(const ProcEx<SMsgEventArg>& proc, void* pUser);
    bool unsubscribeMsgEventEx(const ProcEx<SMsgEventArg>& proc, void* pUser);

    /// How many parameter updates of all cameras may wait for delivery: 1024 unless set, any number if negative.
    bool setMaxEventMsgQSize(int size);

private:
    class QX_LOCAL Impl;
    std::unique_ptr<Impl> m_impl; // never null
};

} // namespace Korva::GenICam
