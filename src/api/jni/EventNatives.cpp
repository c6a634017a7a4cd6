#include "api/jni/Natives.h"

namespace Korva::GenICam::Jni {
namespace {

/// What differs between the kinds of events: the subscription's calls, and the handle's procedure.
template <class Record>
struct EventKind {
    Kind kind;
    bool (IEventSubscribe::*subscribe)(const IEventSubscribe::Proc<Record>&);
    bool (IEventSubscribe::*unsubscribe)(const IEventSubscribe::Proc<Record>&);
    IEventSubscribe::Proc<Record> (CJniHandle::*proc)() const;
};

constexpr EventKind<SConnectArg> connection{Kind::connection, &IEventSubscribe::subscribeConnectArgs,
                                            &IEventSubscribe::unsubscribeConnectArgs, &CJniHandle::connectProc};
constexpr EventKind<SStreamArg> streamEvent{Kind::stream, &IEventSubscribe::subscribeStreamArg,
                                            &IEventSubscribe::unsubscribeStreamArg, &CJniHandle::streamProc};
constexpr EventKind<SParamUpdataArg> paramUpdate{Kind::paramUpdate, &IEventSubscribe::subscribeParamUpdate,
                                                 &IEventSubscribe::unsubscribeParamUpdate,
                                                 &CJniHandle::paramUpdateProc};
constexpr EventKind<SMsgChannelArg> msgChannel{Kind::msgChannel, &IEventSubscribe::subscribeMsgChannel,
                                               &IEventSubscribe::unsubscribeMsgChannel, &CJniHandle::msgChannelProc};

/// Stores the Java pair first, so that the first event finds it.
template <class Record>
jboolean subscribe(JNIEnv* env, jlong handle, const EventKind<Record>& kind, jobject callback, jobject camera,
                   DUzEre::CallSite site = {})
{
    return withEvents<jboolean>(
        handle, JNI_FALSE,
        [&](CJniHandle& owner, IEventSubscribe& events) {
            {
                const std::lock_guard lock(owner.lockOf(kind.kind));
                owner.storePair(env, kind.kind, callback, camera);
            }
            return (events.*kind.subscribe)((owner.*kind.proc)());
        },
        site);
}

/// Ends the library's subscription first, so that no event meets a released pair.
template <class Record>
jboolean unsubscribe(JNIEnv* env, jlong handle, const EventKind<Record>& kind, jobject callback, jobject camera,
                     DUzEre::CallSite site = {})
{
    return withEvents<jboolean>(
        handle, JNI_FALSE,
        [&](CJniHandle& owner, IEventSubscribe& events) {
            if (!(events.*kind.unsubscribe)((owner.*kind.proc)()))
                return false;
            const std::lock_guard lock(owner.lockOf(kind.kind));
            return owner.releasePair(env, kind.kind, callback, camera);
        },
        site);
}

} // namespace

#define QX_EVENT_NATIVES(Name, kind)                                                                                   \
    jboolean JNICALL JNI_subscribe##Name(JNIEnv* env, jclass, jlong handle, jobject callback)                          \
    {                                                                                                                  \
        return subscribe(env, handle, kind, callback, nullptr);                                                        \
    }                                                                                                                  \
    jboolean JNICALL JNI_unsubscribe##Name(JNIEnv* env, jclass, jlong handle, jobject callback)                        \
    {                                                                                                                  \
        return unsubscribe(env, handle, kind, callback, nullptr);                                                      \
    }                                                                                                                  \
    jboolean JNICALL JNI_subscribe##Name##Ex(JNIEnv* env, jclass, jlong handle, jobject callback, jobject camera)      \
    {                                                                                                                  \
        return subscribe(env, handle, kind, callback, camera);                                                         \
    }                                                                                                                  \
    jboolean JNICALL JNI_unsubscribe##Name##Ex(JNIEnv* env, jclass, jlong handle, jobject callback, jobject camera)    \
    {                                                                                                                  \
        return unsubscribe(env, handle, kind, callback, camera);                                                       \
    }

QX_EVENT_NATIVES(ConnectArg, connection)
QX_EVENT_NATIVES(StreamArg, streamEvent)
QX_EVENT_NATIVES(ParamUpdate, paramUpdate)
QX_EVENT_NATIVES(MsgChannel, msgChannel)

} // namespace Korva::GenICam::Jni
