#pragma once

#include "api/common/Call.h"
#include "api/common/CallbackSlot.h"
#include "api/common/CameraSession.h"
#include "api/common/EventLink.h"

#include <memory>

namespace Korva::GenICam {

class CIQXHandle;

/// A handle's five kinds of event. It subscribes procedures of its own, which give an event to the automatic recovery,
/// or turn it into a C record for the application.
class CHandleEvents {
public:
    template <class Record, class CRecord>
    struct Kind {
        TEventLink<Record> link;
        TCallbackSlot<const CRecord> slot;
    };

    /// An event keeps `handle`, which owns this object, alive while it is delivered.
    explicit CHandleEvents(const std::shared_ptr<CIQXHandle>& handle);

    /// Stores the application's procedure, and subscribes or unsubscribes accordingly.
    template <class Record, class CRecord>
    int subscribe(const CCall& call, Kind<Record, CRecord>& kind, TCallback<const CRecord> callback)
    {
        const IEventSubscribePtr events = m_session.getEventSubscribe();
        if (!events)
            return call.missing("m_eventSubscribeSptr");
        kind.slot.set(callback);
        return kind.link.set(*events, static_cast<bool>(callback), call.site()) ? IQX_OK : IQX_ERR_OBJECT_MISSING;
    }

    /// The message channel goes with a connection: it is given up with one, and asked for again with the next. False,
    /// with the line that `site` names, when a subscription will not go; those after it are then left as they are.
    bool suspendMessages(DUzEre::CallSite site = {});
    bool renew();

    /// Ends every subscription and forgets the application's procedures.
    void unsubscribeAll();
    /// What an open does to the procedures of a connection that was lost without a close: it forgets those of
    /// connection and stream events, and keeps the others for the event subscription that it makes next.
    void forgetConnectionAndStream();
    /// Carries the kept procedures over to the open's new event subscription.
    void keepOthers();

    Kind<SConnectArg, IQX_SConnectArg> connection;
    Kind<SStreamArg, IQX_SStreamArg> stream;
    Kind<SParamUpdataArg, IQX_SParamUpdateArg> paramUpdate;
    Kind<SMsgChannelArg, IQX_SMsgChannelArg> msgChannel;
    Kind<SMsgEventArg, IQX_SMsgChannelArgEx> msgEvent;

private:
    CCameraSession& m_session;
};

} // namespace Korva::GenICam
