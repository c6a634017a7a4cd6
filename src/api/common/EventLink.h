#pragma once

#include "log/Log.h"
#include "qxsdk/genicam/EventSubscribe.h"

#include <mutex>
#include <string>

namespace Korva::GenICam {

/// The subscription of one procedure to one kind of a camera's events.
///
/// Unsubscribing may wait for the thread that delivers the events, whose callback may be changing this very
/// subscription. So nobody waits here: a caller that finds a change under way leaves its wish to the one that makes it.
template <class Record>
class TEventLink {
public:
    using Proc = IEventSubscribe::Proc<Record>;

    struct Operation {
        bool (IEventSubscribe::*call)(const Proc&);
        const char* name; ///< for the line that reports its failure
    };

    TEventLink(Proc proc, Operation subscribe, Operation unsubscribe, std::string serialNumber)
        : m_proc(proc), m_subscribe(subscribe), m_unsubscribe(unsubscribe), m_serialNumber(std::move(serialNumber))
    {}

    /// Subscribes or unsubscribes, unless that is the state already. After a failure the link counts as unsubscribed.
    /// `subscribeName`, when given, names the subscribing call in its failure line instead of the link's own name.
    bool set(IEventSubscribe& events, bool wanted, DUzEre::CallSite site = {}, const char* subscribeName = nullptr)
    {
        std::unique_lock lock(m_mutex);
        m_wanted = wanted;
        bool succeeded = true;
        while (!m_changing && m_subscribed != m_wanted) {
            const bool subscribing = m_wanted;
            m_changing = true;
            lock.unlock();
            const Operation named{m_subscribe.call, subscribeName ? subscribeName : m_subscribe.name};
            succeeded = apply(events, subscribing ? named : m_unsubscribe, site);
            lock.lock();
            m_changing = false;
            m_subscribed = subscribing && succeeded;
            m_wanted = m_wanted && succeeded;
        }
        return succeeded;
    }

    /// Carries a subscription over to the object of a new connection.
    bool renew(IEventSubscribe& events, DUzEre::CallSite site = {})
    {
        return !isSubscribed() || apply(events, m_subscribe, site);
    }

    bool isSubscribed() const
    {
        const std::lock_guard lock(m_mutex);
        return m_subscribed;
    }

private:
    bool apply(IEventSubscribe& events, const Operation& operation, DUzEre::CallSite site) const
    {
        if ((events.*operation.call)(m_proc))
            return true;
        QX_LOG_AT(site, DUzEre::priorityError, "%s failed! SerialNumber=[%s]", operation.name, m_serialNumber.c_str());
        return false;
    }

    const Proc m_proc;
    const Operation m_subscribe;
    const Operation m_unsubscribe;
    const std::string m_serialNumber;

    mutable std::mutex m_mutex;
    bool m_wanted = false;
    bool m_subscribed = false;
    bool m_changing = false;
};

} // namespace Korva::GenICam
