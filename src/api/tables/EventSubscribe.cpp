// The event-subscription table. A camera has one subscription of each kind, kept by camera key whatever table made it.

#include "api/tables/EventRecords.h"
#include "api/tables/Table.h"
#include "foundation/utils/NeverDestroyed.h"

#include <cinttypes>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace Korva::GenICam::Tables {

struct EventFields {
    std::string key;
};

template <>
struct TKind<GENICAM_EventSubscribe> {
    using Body = TBody<IEventSubscribe, EventFields>;
    static constexpr const char* nullTable = "thiz  is null.";
    static void fill(GENICAM_EventSubscribe& table);
};

namespace {

using Body = BodyOf<GENICAM_EventSubscribe>;
using NoPlainProc = void (*)(const GENICAM_SMsgChannelArg*);

/// One kind of event: its record, its C procedures, and the operations of IEventSubscribe that carry it.
template <class Record, class Plain, class Ex>
struct TEventKind {
    using Proc = IEventSubscribe::Proc<Record>;

    bool (IEventSubscribe::*subscribe)(const Proc&);
    bool (IEventSubscribe::*unsubscribe)(const Proc&);
};

/// The two forms of a subscription: a procedure alone, or an Ex procedure with a user pointer.
enum class Form { plain, ex };

/// Calls the C procedure of one subscription. The subscribed callable holds it, so it lives while a call can reach it.
template <class Record, class Plain, class Ex>
struct TProxy {
    Plain plain = nullptr;
    Ex ex = nullptr;
    void* user = nullptr;

    /// Whether an unsubscription of `form` names this subscription. The plain form compares the plain procedure only,
    /// the Ex form the Ex procedure and the user pointer only: what a subscription of the other form left unset is
    /// null.
    bool isNamedBy(Form form, Plain plainProc, Ex exProc, void* pUser) const
    {
        return form == Form::plain ? plain == plainProc : ex == exProc && user == pUser;
    }

    void dispatch(const Record& arg)
    {
        const Plain plainProc = plain;
        const Ex exProc = ex;
        void* const pUser = user;
        const auto& record = convert(arg);
        if (plainProc)
            plainProc(&record);
        else if (exProc)
            exProc(&record, pUser);
    }
};

/// The subscriptions of one kind, by camera key.
template <class Proxy>
struct TSubscriptions {
    std::mutex mutex;
    std::map<std::string, Memory::TSharedPtr<Proxy>> byKey;

    static TSubscriptions& getInstance()
    {
        static NeverDestroyed<TSubscriptions> subscriptions;
        return *subscriptions;
    }
};

template <class Record, class Plain, class Ex>
typename TEventKind<Record, Plain, Ex>::Proc callableOf(const Memory::TSharedPtr<TProxy<Record, Plain, Ex>>& proxy)
{
    return {&TProxy<Record, Plain, Ex>::dispatch, proxy};
}

Body* eventsFor(GENICAM_EventSubscribe* thiz, const char* begin, DUzEre::CallSite site)
{
    QX_LOG_AT(site, DUzEre::priorityInfo, begin, reinterpret_cast<uintptr_t>(thiz));
    return bodyFor(thiz, "thiz is null.", "input param is invalid.", site);
}

int ended(GENICAM_EventSubscribe* thiz, DUzEre::CallSite site)
{
    QX_LOG_AT(site, DUzEre::priorityInfo, "end, thiz:%" PRIxPTR "!", reinterpret_cast<uintptr_t>(thiz));
    return 0;
}

constexpr const char* Begin = "begin, thiz:%" PRIxPTR "!";

template <class Record, class Plain, class Ex>
int subscribe(GENICAM_EventSubscribe* thiz, TEventKind<Record, Plain, Ex> kind, std::type_identity_t<Plain> plain,
              std::type_identity_t<Ex> ex, void* user, DUzEre::CallSite site = {})
{
    using Proxy = TProxy<Record, Plain, Ex>;
    Body* body = eventsFor(thiz, Begin, site);
    if (!body)
        return -1;
    return guarded(
        -1,
        [&] {
            auto& subscriptions = TSubscriptions<Proxy>::getInstance();
            const auto proxy = Memory::makeShared<Proxy>(Proxy{plain, ex, user});
            {
                const std::lock_guard lock(subscriptions.mutex);
                if (!subscriptions.byKey.try_emplace(body->fields.key, proxy).second) {
                    logError(site, "proc can't attached again before proc unsubscribed.");
                    return -1;
                }
            }
            if (!(body->object.get()->*kind.subscribe)(callableOf(proxy))) {
                // A refused subscription must not keep the camera's place taken.
                const std::lock_guard lock(subscriptions.mutex);
                const auto entry = subscriptions.byKey.find(body->fields.key);
                if (entry != subscriptions.byKey.end() && entry->second == proxy)
                    subscriptions.byKey.erase(entry);
                logError(site, "subscribe fail.");
                return -1;
            }
            return ended(thiz, site);
        },
        site);
}

template <class Record, class Plain, class Ex>
int unsubscribe(GENICAM_EventSubscribe* thiz, TEventKind<Record, Plain, Ex> kind, Form form,
                std::type_identity_t<Plain> plain, std::type_identity_t<Ex> ex, void* user, const char* begin = Begin,
                DUzEre::CallSite site = {})
{
    using Proxy = TProxy<Record, Plain, Ex>;
    Body* body = eventsFor(thiz, begin, site);
    if (!body)
        return -1;
    return guarded(
        -1,
        [&] {
            auto& subscriptions = TSubscriptions<Proxy>::getInstance();
            Memory::TSharedPtr<Proxy> proxy;
            {
                const std::lock_guard lock(subscriptions.mutex);
                const auto entry = subscriptions.byKey.find(body->fields.key);
                if (entry == subscriptions.byKey.end() || !entry->second->isNamedBy(form, plain, ex, user)) {
                    logError(site, "proc is not attached.");
                    return -1;
                }
                proxy = std::move(entry->second);
                subscriptions.byKey.erase(entry);
            }
            (body->object.get()->*kind.unsubscribe)(callableOf(proxy));
            return ended(thiz, site);
        },
        site);
}

constexpr TEventKind<SConnectArg, GENICAM_ConnectArgProc, GENICAM_ConnectArgProcEx> Connection{
    &IEventSubscribe::subscribeConnectArgs, &IEventSubscribe::unsubscribeConnectArgs};
constexpr TEventKind<SParamUpdataArg, GENICAM_ParamUpdateProc, GENICAM_ParamUpdateProcEx> ParamUpdate{
    &IEventSubscribe::subscribeParamUpdate, &IEventSubscribe::unsubscribeParamUpdate};
constexpr TEventKind<SStreamArg, GENICAM_StreamArgProc, GENICAM_StreamArgProcEx> Stream{
    &IEventSubscribe::subscribeStreamArg, &IEventSubscribe::unsubscribeStreamArg};
constexpr TEventKind<SMsgChannelArg, NoPlainProc, GENICAM_MsgChannelProcEx> MsgChannel{
    &IEventSubscribe::subscribeMsgChannel, &IEventSubscribe::unsubscribeMsgChannel};

int subscribeConnectArgs(GENICAM_EventSubscribe* thiz, GENICAM_ConnectArgProc proc)
{
    return subscribe(thiz, Connection, proc, nullptr, nullptr);
}

int unsubscribeConnectArgs(GENICAM_EventSubscribe* thiz, GENICAM_ConnectArgProc proc)
{
    return unsubscribe(thiz, Connection, Form::plain, proc, nullptr, nullptr);
}

int subscribeParamUpdate(GENICAM_EventSubscribe* thiz, GENICAM_ParamUpdateProc proc)
{
    return subscribe(thiz, ParamUpdate, proc, nullptr, nullptr);
}

int unsubscribeParamUpdate(GENICAM_EventSubscribe* thiz, GENICAM_ParamUpdateProc proc)
{
    return unsubscribe(thiz, ParamUpdate, Form::plain, proc, nullptr, nullptr);
}

int subscribeStreamArg(GENICAM_EventSubscribe* thiz, GENICAM_StreamArgProc proc)
{
    return subscribe(thiz, Stream, proc, nullptr, nullptr);
}

int unsubscribeStreamArg(GENICAM_EventSubscribe* thiz, GENICAM_StreamArgProc proc)
{
    return unsubscribe(thiz, Stream, Form::plain, proc, nullptr, nullptr);
}

int subscribeConnectArgsEx(GENICAM_EventSubscribe* thiz, GENICAM_ConnectArgProcEx proc, void* pUser)
{
    return subscribe(thiz, Connection, nullptr, proc, pUser);
}

int unsubscribeConnectArgsEx(GENICAM_EventSubscribe* thiz, GENICAM_ConnectArgProcEx proc, void* pUser)
{
    return unsubscribe(thiz, Connection, Form::ex, nullptr, proc, pUser);
}

int subscribeParamUpdateEx(GENICAM_EventSubscribe* thiz, GENICAM_ParamUpdateProcEx proc, void* pUser)
{
    return subscribe(thiz, ParamUpdate, nullptr, proc, pUser);
}

int unsubscribeParamUpdateEx(GENICAM_EventSubscribe* thiz, GENICAM_ParamUpdateProcEx proc, void* pUser)
{
    return unsubscribe(thiz, ParamUpdate, Form::ex, nullptr, proc, pUser, "begin , thiz:%" PRIxPTR "!");
}

int subscribeStreamArgEx(GENICAM_EventSubscribe* thiz, GENICAM_StreamArgProcEx proc, void* pUser)
{
    return subscribe(thiz, Stream, nullptr, proc, pUser);
}

int unsubscribeStreamArgEx(GENICAM_EventSubscribe* thiz, GENICAM_StreamArgProcEx proc, void* pUser)
{
    return unsubscribe(thiz, Stream, Form::ex, nullptr, proc, pUser);
}

int subscribeMsgChannelEx(GENICAM_EventSubscribe* thiz, GENICAM_MsgChannelProcEx proc, void* pUser)
{
    return subscribe(thiz, MsgChannel, nullptr, proc, pUser);
}

int unsubscribeMsgChannelEx(GENICAM_EventSubscribe* thiz, GENICAM_MsgChannelProcEx proc, void* pUser)
{
    return unsubscribe(thiz, MsgChannel, Form::ex, nullptr, proc, pUser);
}

} // namespace

void TKind<GENICAM_EventSubscribe>::fill(GENICAM_EventSubscribe& table)
{
    table.subscribeConnectArgs = &subscribeConnectArgs;
    table.unsubscribeConnectArgs = &unsubscribeConnectArgs;
    table.subscribeParamUpdate = &subscribeParamUpdate;
    table.unsubscribeParamUpdate = &unsubscribeParamUpdate;
    table.subscribeStreamArg = &subscribeStreamArg;
    table.unsubscribeStreamArg = &unsubscribeStreamArg;
    table.subscribeConnectArgsEx = &subscribeConnectArgsEx;
    table.unsubscribeConnectArgsEx = &unsubscribeConnectArgsEx;
    table.subscribeParamUpdateEx = &subscribeParamUpdateEx;
    table.unsubscribeParamUpdateEx = &unsubscribeParamUpdateEx;
    table.subscribeStreamArgEx = &subscribeStreamArgEx;
    table.unsubscribeStreamArgEx = &unsubscribeStreamArgEx;
    table.subscribeMsgChannelEx = &subscribeMsgChannelEx;
    table.unsubscribeMsgChannelEx = &unsubscribeMsgChannelEx;
}

} // namespace Korva::GenICam::Tables

using namespace Korva::GenICam;
using namespace Korva::GenICam::Tables;

int GENICAM_createEventSubscribe(GENICAM_EventSubscribeInfo* pEventSubscribeInfo,
                                 GENICAM_EventSubscribe** ppEventSubscribe)
{
    const DUzEre::CallSite site;
    const auto prepare = [&](const ICameraPtr& camera, auto& body) {
        body.object = CSystem::getInstance().createEventSubscribe(camera);
        body.fields.key = Korva::textOf(camera->getKey());
        if (!body.object)
            logError(site, "Create event subscribe object fail.");
        return static_cast<bool>(body.object);
    };
    return createTable(pEventSubscribeInfo, ppEventSubscribe, prepare, {}, site);
}
