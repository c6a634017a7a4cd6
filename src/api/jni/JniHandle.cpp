/*
 * Carries the library's camera events into Java and keeps the registry of the handles that Java
 * holds as numbers. A relay method copies its argument into a call, posts it to the Java thread of
 * its kind and waits; that thread runs callWith, which builds the Java argument and calls the
 * stored callback. The callback pair of a kind lives in a slot under its own lock, held from the
 * check of the callback to the end of the Java call. Registration needs the handle's relay, which
 * create() sets up, and destroyHandle ends the registrations before it gives up the connection.
 */
#include "api/jni/JniHandle.h"

#include "foundation/utils/NeverDestroyed.h"
#include "model/Camera.h"

#include <algorithm>
#include <cinttypes>
#include <cstdlib>
#include <map>

namespace Korva::GenICam::Jni {
namespace {

// Indexed by the value of Kind, so the order must follow the enum: a stream call, kind 2, logs the
// third text.
constexpr const char* missingCallbackTexts[kindCount] = {
    "[JNI] JobjectFrameCallbackKey jobject not found!", "[JNI] g_connectCallbackJobject jobject not found!",
    "[JNI] g_streamCallbackJobject jobject not found!", "[JNI] g_paramUpdataCallbackJobject jobject not found!",
    "[JNI] g_msgChannelCallbackJobject jobject not found!"};

// In the order of Kind as well. CJavaThread keeps only the pointer, and a detached thread may
// outlive its handle, so these must stay literals.
constexpr const char* threadNames[kindCount] = {"qxsdk-frame", "qxsdk-connection", "qxsdk-stream", "qxsdk-paramUpdate",
                                                "qxsdk-msgChannel"};

/// Runs `body` with an env of the calling thread, attaching it for the call if need be.
template <class Body>
void withEnv(JavaVM* vm, Body body)
{
    JNIEnv* env = nullptr;
    // GetEnv tells an attached thread from a detached one. If the attach fails too, `body` doesn't
    // run at all, so a caller can't count on its effect.
    const jint state = vm->GetEnv(reinterpret_cast<void**>(&env), version);
    if (state == JNI_OK) {
        body(env);
    } else if (state == JNI_EDETACHED &&
               vm->AttachCurrentThreadAsDaemon(reinterpret_cast<void**>(&env), nullptr) == JNI_OK) {
        body(env);
        // Undoes only the attach made here. A thread that arrived attached belongs to Java or to a
        // CJavaThread, which goes on using its env.
        vm->DetachCurrentThread();
    }
}

} // namespace

// The relay: the library's threads hand over, and wait outside the VM.

template <class Call>
void CRelay::relay(Kind kind, Call call)
{
    // Declared outside the `if` so that the share of the handle ends before the wait. The waiting
    // library thread then never holds the last share, whose end would have to join the Java
    // threads.
    std::shared_ptr<CHandover> handover;
    if (const auto handle = m_handle.lock())
        handover = handle->post(kind, std::move(call));
    if (handover)
        handover->wait();
}

void CRelay::CB_frameArgProc(const CFrame& frame)
{
    // The frame is captured by value, as are the arguments of the other kinds. When the Java call
    // enters a native, the library thread is let go while the call still runs, and a reference to
    // its argument could then dangle.
    relay(Kind::frame, [frame](JNIEnv* env, CJniHandle& owner) { owner.callFrame(env, frame); });
}

void CRelay::CB_connectArgProc(const SConnectArg& arg)
{
    relay(Kind::connection, [arg](JNIEnv* env, CJniHandle& owner) { owner.callConnect(env, arg); });
}

void CRelay::CB_streamArgProc(const SStreamArg& arg)
{
    relay(Kind::stream, [arg](JNIEnv* env, CJniHandle& owner) { owner.callStream(env, arg); });
}

void CRelay::CB_paramUpdateProc(const SParamUpdataArg& arg)
{
    relay(Kind::paramUpdate, [arg](JNIEnv* env, CJniHandle& owner) { owner.callParamUpdate(env, arg); });
}

void CRelay::CB_msgChannelProc(const SMsgChannelArg& arg)
{
    relay(Kind::msgChannel, [arg](JNIEnv* env, CJniHandle& owner) { owner.callMsgChannel(env, arg); });
}

// The handle

CJniHandle::CJniHandle(Passkey, JavaVM* vm, const ICameraPtr& camera) : m_vm(vm), m_session(camera, "jniFrames") {}

std::shared_ptr<CJniHandle> CJniHandle::create(JNIEnv* env, const ICameraPtr& camera)
{
    JavaVM* vm = nullptr;
    if (env->GetJavaVM(&vm) != JNI_OK || !vm) {
        QX_LOG_ERROR("[JNI] Get JavaVM failed.");
        return nullptr;
    }
    // The relay needs a weak share of the finished handle, which a constructor can't give, so the
    // handle is made first and the relay set afterwards.
    const auto handle = std::make_shared<CJniHandle>(Passkey(), vm, camera);
    if (!handle->m_classes.initClassCache(env))
        return nullptr;
    handle->m_relay = Memory::makeShared<CRelay>(handle);
    // This makes the objects only; a thread starts with the first call posted to it, so kinds that
    // are never called cost no thread.
    for (int kind = 0; kind < kindCount; ++kind)
        handle->m_threads[kind] = std::make_unique<CJavaThread>(vm, threadNames[kind]);
    return handle;
}

CJniHandle::~CJniHandle()
{
    // The threads end first, because their calls use the slots and classes released below. If the
    // last share went with a job on one of these threads, that thread can't join itself: it is
    // detached and goes on with its own share of the state.
    m_threads = {};
    // The last share may go on a thread that the VM doesn't know, hence withEnv rather than an env
    // passed in.
    withEnv(m_vm, [this](JNIEnv* env) {
        for (Slot& each : m_slots) {
            for (jobject reference : {each.callback, each.camera}) {
                if (reference)
                    env->DeleteGlobalRef(reference);
            }
        }
        m_classes.releaseGlobalRefs(env);
    });
}

CInternalCamera::EConnectOutcome CJniHandle::connectCamera(ICamera& camera)
{
    // A second open of the handle finds its own connection, which it goes on holding.
    CInternalCamera::ConnectionNumber number = 0;
    const auto outcome = establishConnection(camera, ICamera::accessPermissionControl, &number);
    // When the camera was connected already or the connect failed, m_connection stays as it was,
    // so a later disconnect gives up only what this handle made.
    if (outcome != CInternalCamera::EConnectOutcome::made)
        return outcome;
    // The number is stored before the flag is read, while giveUpHeldConnection sets the flag
    // before it takes the number. Whichever thread comes first, at least one of them sees the
    // other's write. Say the connect stores 7 and a destroy then sets the flag and takes the 7:
    // the check below sees the flag, finds 0, gives up nothing and still reports failure.
    m_connection = number;
    // A destroy that came while the connect ran found nothing to give up: the connection would be nobody's.
    if (m_destroyed) {
        // The exchange hands the number to one taker only, so the connection isn't given up twice
        // when a destroy runs at the same time.
        if (const CInternalCamera::ConnectionNumber held = m_connection.exchange(0))
            giveUpConnection(camera, held);
        return CInternalCamera::EConnectOutcome::failed;
    }
    return outcome;
}

// The exchange takes the number and leaves 0 in one step, so of two closes at once only one gets
// the connection; the other passes 0.
bool CJniHandle::disconnectCamera(ICamera& camera)
{
    // Without a connection of its own, another's camera stays open, and a closed one is refused as its disconnect
    // would be.
    return giveUpConnection(camera, m_connection.exchange(0));
}

void CJniHandle::giveUpHeldConnection()
{
    // Must come before the exchange: in the other order, a connect could store its number after
    // the exchange and read the flag before it is set, and nobody would give the connection up.
    m_destroyed = true;
    if (const CInternalCamera::ConnectionNumber held = m_connection.exchange(0))
        giveUpConnection(*getCameraSptr(), held);
}

bool CJniHandle::createCameraStreamSource()
{
    if (m_session.createStreamSource())
        return true;
    QX_LOG_ERROR("[JNI] Create stream object fail.");
    return false;
}

bool CJniHandle::createCameraEventSubscribe()
{
    if (m_session.createEventSubscribe())
        return true;
    QX_LOG_ERROR("[JNI] Create eventSubscribe object fail.");
    return false;
}

void CJniHandle::storePair(JNIEnv* env, Kind kind, jobject callback, jobject camera)
{
    // The old pair goes before the new one is made. A null callback therefore just clears the
    // slot, and later calls of the kind end in callWith.
    Slot& stored = slot(kind);
    for (jobject* reference : {&stored.callback, &stored.camera}) {
        if (*reference)
            env->DeleteGlobalRef(*reference);
        *reference = nullptr;
    }
    // The references that a native receives are valid only on its thread and until it returns,
    // while the callback is used later on another thread, so global ones are kept.
    stored.callback = callback ? env->NewGlobalRef(callback) : nullptr;
    stored.camera = camera ? env->NewGlobalRef(camera) : nullptr;
}

bool CJniHandle::releasePair(JNIEnv* env, Kind kind, jobject callback, jobject camera)
{
    Slot& stored = slot(kind);
    // IsSameObject compares the objects, not the references: the caller's local reference and the
    // stored global one differ as values even for the same object. Two nulls count as the same.
    if (!env->IsSameObject(callback, stored.callback)) {
        QX_LOG_ERROR("[JNI] Proc is not attached!");
        return false;
    }
    // Checked before anything is deleted, so a mismatch leaves the whole pair in place. A pair
    // stored without a camera object is released only by passing null for it.
    if (!env->IsSameObject(camera, stored.camera)) {
        QX_LOG_ERROR("[JNI] extraData is different!");
        return false;
    }
    for (jobject* reference : {&stored.callback, &stored.camera}) {
        if (*reference)
            env->DeleteGlobalRef(*reference);
        *reference = nullptr;
    }
    return true;
}

IStreamSource::Proc CJniHandle::frameProc() const
{
    // m_relay is set once, in create(), so the procedure built here in shutDown equals the one
    // built when it was registered, and the library can find it by comparison.
    return {&CRelay::CB_frameArgProc, m_relay};
}

IEventSubscribe::Proc<SConnectArg> CJniHandle::connectProc() const
{
    return {&CRelay::CB_connectArgProc, m_relay};
}

IEventSubscribe::Proc<SStreamArg> CJniHandle::streamProc() const
{
    return {&CRelay::CB_streamArgProc, m_relay};
}

IEventSubscribe::Proc<SParamUpdataArg> CJniHandle::paramUpdateProc() const
{
    return {&CRelay::CB_paramUpdateProc, m_relay};
}

IEventSubscribe::Proc<SMsgChannelArg> CJniHandle::msgChannelProc() const
{
    return {&CRelay::CB_msgChannelProc, m_relay};
}

void CJniHandle::shutDown(JNIEnv* env)
{
    // Null when no event subscription was ever created for the handle; the slots below are cleared
    // all the same.
    if (const IEventSubscribePtr events = getEventSubscribeSptr()) {
        events->unsubscribeConnectArgs(connectProc());
        events->unsubscribeStreamArg(streamProc());
        events->unsubscribeParamUpdate(paramUpdateProc());
        events->unsubscribeMsgChannel(msgChannelProc());
    }
    if (const IStreamSourcePtr stream = getStreamSourceSptr())
        stream->detachGrabbing(frameProc());
    for (Slot& each : m_slots) {
        // Waits for a Java call of this kind that is running on another thread. The mutex is
        // recursive, so a callback that destroys its own handle passes here instead of blocking on
        // itself.
        const std::lock_guard lock(each.mutex);
        for (jobject* reference : {&each.callback, &each.camera}) {
            if (*reference)
                env->DeleteGlobalRef(*reference);
            *reference = nullptr;
        }
    }
}

std::shared_ptr<CHandover> CJniHandle::post(Kind kind, std::function<void(JNIEnv*, CJniHandle&)> call)
{
    // Stays null if anything below throws, for example when the thread can't be started; relay
    // then returns without waiting.
    std::shared_ptr<CHandover> handover;
    // On a thread of the library, which must not see an exception of ours.
    containExceptions(threadNames[static_cast<int>(kind)], [&] {
        // The job's share keeps the handle alive while the call waits or runs. The handle owns the
        // thread and the thread's queue owns the job, a circle that opens when the thread takes
        // the job out and clears it after the call.
        handover = m_threads[static_cast<int>(kind)]->post(
            [owner = shared_from_this(), call = std::move(call)](JNIEnv* env) { call(env, *owner); });
        if (!handover)
            QX_LOG_WARN("[JNI] The Java callback is behind; a call of kind %d is dropped.", static_cast<int>(kind));
    });
    return handover;
}

void CJniHandle::callJava(JNIEnv* env, Kind kind, jobject argument)
{
    // Reads the slot without locking, as callWith holds the kind's lock. The stored camera decides
    // between two Java methods: `ex` takes it as a second argument, `plain` doesn't.
    const Slot& stored = slot(kind);
    const int index = static_cast<int>(kind);
    if (stored.camera)
        env->CallVoidMethod(stored.callback, m_classes.callbacks.ex[index], argument, stored.camera);
    else
        env->CallVoidMethod(stored.callback, m_classes.callbacks.plain[index], argument);
    if (pending(env)) {
        // Nobody in Java waits for this call, and the next one must find the thread clean.
        QX_LOG_ERROR("[JNI] The Java callback threw an exception; it is printed and dropped.");
        env->ExceptionDescribe();
        env->ExceptionClear();
    }
}

// The lock covers the building and the Java call, so the pair can't be replaced or deleted between
// the check and the use. `build` runs only once a callback is known to be there, which spares a
// frame's conversion when nobody listens.
template <class Build>
void CJniHandle::callWith(JNIEnv* env, Kind kind, Build build)
{
    const std::lock_guard lock(lockOf(kind));
    // Also reached by a call that was posted before the callback was released or the handle shut
    // down.
    if (!slot(kind).callback) {
        QX_LOG_ERROR("%s", missingCallbackTexts[static_cast<int>(kind)]);
        return;
    }
    const Local argument(env, build());
    // A builder may return an object and still leave an exception pending, so both are tested. The
    // exception is cleared because the thread goes on to serve later calls.
    if (!argument || pending(env)) {
        env->ExceptionClear();
        if (kind == Kind::frame)
            QX_LOG_ERROR("[JNI] The frameDataObject is null.");
        return;
    }
    callJava(env, kind, argument.get());
}

jobject CJniHandle::createFrameDataObject(JNIEnv* env, const CFrame& frame)
{
    Local frameData(env, env->NewObject(m_classes.frameData.type, m_classes.frameData.create));
    // fillFrameData is reached only with an object. If it fails, the half-filled object isn't
    // passed on, and callWith drops the call for the null.
    return frameData && fillFrameData(env, frameData.get(), frame) ? frameData.release() : nullptr;
}

jobject CJniHandle::createStreamArgObject(JNIEnv* env, const SStreamArg& arg)
{
    const StreamArgClass& type = m_classes.streamArg;
    Local object(env, env->NewObject(type.type, type.create));
    if (!object)
        return nullptr;
    env->SetIntField(object.get(), type.channel, static_cast<jint>(arg.channel));
    setDecimalField(env, object.get(), type.blockID, arg.blockID);
    setDecimalField(env, object.get(), type.timestamp, arg.timestamp);
    const Local event(env, enumOf(env, m_classes.streamEvent, arg.streamEventStatus));
    env->SetObjectField(object.get(), type.streamEventStatus, event.get());
    env->SetIntField(object.get(), type.status, static_cast<jint>(arg.status));
    return object.release();
}

template <class Type>
jobject CJniHandle::createWithNames(JNIEnv* env, const Type& type, const Infra::TVector<Infra::CString>& names)
{
    Local object(env, env->NewObject(type.type, type.create));
    // The list is built only if the object was made, so the one test below covers the failure of
    // either.
    const Local list(env, object ? listOf(env, m_classes.list, m_classes.string, names) : nullptr);
    if (!list)
        return nullptr;
    env->SetObjectField(object.get(), type.paramNamesList, list.get());
    return object.release();
}

jobject CJniHandle::createParamUpdataArgObject(JNIEnv* env, const SParamUpdataArg& arg)
{
    const ParamUpdateArgClass& type = m_classes.paramUpdateArg;
    Local object(env, createWithNames(env, type, arg.paramNamesList));
    // Only the value 1 counts as a poll: 0 and 2 both give false.
    if (object)
        env->SetBooleanField(object.get(), type.isPoll, arg.isPoll == 1);
    return object.release();
}

jobject CJniHandle::createMsgChannelArgObject(JNIEnv* env, const SMsgChannelArg& arg)
{
    const MsgChannelArgClass& type = m_classes.msgChannelArg;
    Local object(env, createWithNames(env, type, arg.paramNamesList));
    if (!object)
        return nullptr;
    const Local event(env, enumOf(env, m_classes.msgEventId, arg.eventID));
    env->SetObjectField(object.get(), type.eventID, event.get());
    env->SetIntField(object.get(), type.channelID, arg.channelID);
    setDecimalField(env, object.get(), type.blockID, arg.blockID);
    setDecimalField(env, object.get(), type.timestamp, arg.timestamp);
    return object.release();
}

void CJniHandle::callFrame(JNIEnv* env, const CFrame& frame)
{
    // fillFrameData needs the frame lock, since it reuses m_converted from frame to frame;
    // callWith holds it while the builder runs.
    callWith(env, Kind::frame, [&] { return createFrameDataObject(env, frame); });
}

void CJniHandle::callConnect(JNIEnv* env, const SConnectArg& arg)
{
    callWith(env, Kind::connection, [&] { return enumOf(env, m_classes.connectStatus, arg.event); });
}

void CJniHandle::callStream(JNIEnv* env, const SStreamArg& arg)
{
    callWith(env, Kind::stream, [&] { return createStreamArgObject(env, arg); });
}

void CJniHandle::callParamUpdate(JNIEnv* env, const SParamUpdataArg& arg)
{
    callWith(env, Kind::paramUpdate, [&] { return createParamUpdataArgObject(env, arg); });
}

void CJniHandle::callMsgChannel(JNIEnv* env, const SMsgChannelArg& arg)
{
    callWith(env, Kind::msgChannel, [&] { return createMsgChannelArgObject(env, arg); });
}

// The registry

namespace {

// The mutex guards the map. The map's share is what keeps a handle alive between two natives.
struct Registry {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<CJniHandle>> handles; ///< by camera key
};

Registry& registry()
{
    // Never destroyed: at exit the handles stay, as the VM may still be calling.
    static NeverDestroyed<Registry> instance;
    return *instance;
}

// Walks all entries, as the map is ordered by camera key and not by address. The value from Java
// is compared and never dereferenced, so a stale or made-up one just finds the end. The caller
// holds the mutex.
auto locate(Registry& owner, jlong handle)
{
    return std::ranges::find_if(
        owner.handles, [handle](const auto& entry) { return reinterpret_cast<jlong>(entry.second.get()) == handle; });
}

} // namespace

CJniCommon& CJniCommon::getInstance()
{
    static CJniCommon common;
    return common;
}

jlong CJniCommon::createHandle(JNIEnv* env, const ICameraPtr& camera)
{
    if (!camera) {
        QX_LOG_ERROR("[JNI] The cameraSptr is null.");
        return 0;
    }
    const char* key = camera->getKey();
    if (!key) {
        QX_LOG_ERROR("[JNI] getKey return NULL");
        return 0;
    }
    // There is a camera by now, so the core has its exit handler already, and this one runs before it: the library's
    // threads that wait for Java must not keep the core from stopping them.
    [[maybe_unused]] static const int released = std::atexit(&CHandover::releaseAllAtExit);
    Registry& owner = registry();
    const std::lock_guard lock(owner.mutex); // the lookups of a new handle's classes are quick
    // operator[] adds an empty entry for a new key, which holds the place while the handle is made
    // under the same lock.
    auto& entry = owner.handles[key];
    if (!entry) {
        entry = allocateOr(
                    "[JNI] Alloc pDevHandle memory fail.", [&] { return CJniHandle::create(env, camera); },
                    DUzEre::CallSite{})
                    .value_or(nullptr);
    }
    // The empty entry must not stay behind: it would be a registered handle with the address 0.
    if (!entry) {
        owner.handles.erase(key);
        return 0;
    }
    // A second call for the same key returns the same address, and no count is kept: one
    // destroyHandle ends the handle for both callers.
    return reinterpret_cast<jlong>(entry.get());
}

void CJniCommon::destroyHandle(JNIEnv* env, jlong handle)
{
    // Taken out of the map under the lock but shut down after it is released. shutDown may wait
    // for a running Java callback, and that callback may call a native that needs the registry's
    // mutex in find(); holding it here would block both.
    std::shared_ptr<CJniHandle> taken;
    {
        Registry& owner = registry();
        const std::lock_guard lock(owner.mutex);
        if (const auto found = locate(owner, handle); handle && found != owner.handles.end()) {
            taken = std::move(found->second);
            owner.handles.erase(found);
        }
    }
    // A second destroy of the same handle ends here too, as the first one removed the entry.
    if (!taken) {
        QX_LOG_ERROR("[JNI] The handle is invalid!");
        return;
    }
    // The Java objects go before the connection does, so an event raised by the disconnect no
    // longer reaches the callbacks. The handle itself is freed only when the last native or
    // waiting call drops its share.
    taken->shutDown(env);
    taken->giveUpHeldConnection();
}

// The share is copied under the lock, so a destroyHandle on another thread can't free the handle
// between the lookup and its use.
std::shared_ptr<CJniHandle> CJniCommon::find(jlong handle)
{
    if (!handle)
        return nullptr;
    Registry& owner = registry();
    const std::lock_guard lock(owner.mutex);
    const auto found = locate(owner, handle);
    return found != owner.handles.end() ? found->second : nullptr;
}

} // namespace Korva::GenICam::Jni
