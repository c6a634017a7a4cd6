/*
 * Passes the event subscriptions for one camera on to an internal event manager and returns the
 * manager's answers unchanged. There are five kinds of event: connection, parameter update,
 * stream, message channel and message event. Each kind can be subscribed and unsubscribed in a
 * plain form, which takes a callback, and in an Ex form, which takes a user pointer as well.
 */
#pragma once

#include "core/events/InternalEventManager.h"
#include "qxsdk/genicam/EventSubscribe.h"

namespace Korva::GenICam {

class CEventSubscribe final : public IEventSubscribe {
public:
    // The camera pointer goes straight to the manager; this class keeps no copy of its own.
    explicit CEventSubscribe(const Memory::TSharedPtr<CInternalCamera>& camera) : m_manager(camera) {}

    bool subscribeConnectArgs(const Proc<SConnectArg>& proc) override { return m_manager.subscribeConnectArgs(proc); }
    bool unsubscribeConnectArgs(const Proc<SConnectArg>& proc) override
    {
        return m_manager.unsubscribeConnectArgs(proc);
    }
    // `pUser` is handed on as it is and never dereferenced here. Unsubscribing takes the pointer
    // along with the callback, so keep both for the later call.
    bool subscribeConnectArgsEx(const ProcEx<SConnectArg>& proc, void* pUser) override
    {
        return m_manager.subscribeConnectArgsEx(proc, pUser);
    }
    bool unsubscribeConnectArgsEx(const ProcEx<SConnectArg>& proc, void* pUser) override
    {
        return m_manager.unsubscribeConnectArgsEx(proc, pUser);
    }

    bool subscribeParamUpdate(const Proc<SParamUpdataArg>& proc) override
    {
        return m_manager.subscribeParamUpdate(proc);
    }
    bool unsubscribeParamUpdate(const Proc<SParamUpdataArg>& proc) override
    {
        return m_manager.unsubscribeParamUpdate(proc);
    }
    bool subscribeParamUpdateEx(const ProcEx<SParamUpdataArg>& proc, void* pUser) override
    {
        return m_manager.subscribeParamUpdateEx(proc, pUser);
    }
    bool unsubscribeParamUpdateEx(const ProcEx<SParamUpdataArg>& proc, void* pUser) override
    {
        return m_manager.unsubscribeParamUpdateEx(proc, pUser);
    }

    bool subscribeStreamArg(const Proc<SStreamArg>& proc) override { return m_manager.subscribeStreamArg(proc); }
    bool unsubscribeStreamArg(const Proc<SStreamArg>& proc) override { return m_manager.unsubscribeStreamArg(proc); }
    bool subscribeStreamArgEx(const ProcEx<SStreamArg>& proc, void* pUser) override
    {
        return m_manager.subscribeStreamArgEx(proc, pUser);
    }
    bool unsubscribeStreamArgEx(const ProcEx<SStreamArg>& proc, void* pUser) override
    {
        return m_manager.unsubscribeStreamArgEx(proc, pUser);
    }

    bool subscribeMsgChannel(const Proc<SMsgChannelArg>& proc) override { return m_manager.subscribeMsgChannel(proc); }
    bool unsubscribeMsgChannel(const Proc<SMsgChannelArg>& proc) override
    {
        return m_manager.unsubscribeMsgChannel(proc);
    }
    bool subscribeMsgChannelEx(const ProcEx<SMsgChannelArg>& proc, void* pUser) override
    {
        return m_manager.subscribeMsgChannelEx(proc, pUser);
    }
    bool unsubscribeMsgChannelEx(const ProcEx<SMsgChannelArg>& proc, void* pUser) override
    {
        return m_manager.unsubscribeMsgChannelEx(proc, pUser);
    }

    bool subscribeMsgEvent(const Proc<SMsgEventArg>& proc) override { return m_manager.subscribeMsgEvent(proc); }
    bool unsubscribeMsgEvent(const Proc<SMsgEventArg>& proc) override { return m_manager.unsubscribeMsgEvent(proc); }
    bool subscribeMsgEventEx(const ProcEx<SMsgEventArg>& proc, void* pUser) override
    {
        return m_manager.subscribeMsgEventEx(proc, pUser);
    }
    bool unsubscribeMsgEventEx(const ProcEx<SMsgEventArg>& proc, void* pUser) override
    {
        return m_manager.unsubscribeMsgEventEx(proc, pUser);
    }

    // The size goes on as given, and the result is the manager's verdict on it.
    bool setMaxEventMsgQSize(int size) override { return m_manager.setMaxEventMsgQSize(size); }

private:
    // Held by value, so it lives exactly as long as this object. Each CEventSubscribe has its own
    // manager: a subscription made through one object has to be removed through that same object,
    // since another one would ask a different manager.
    CInternalEventManager m_manager;
};

} // namespace Korva::GenICam
