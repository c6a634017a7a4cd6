#pragma once

#include "api/common/CameraSession.h"
#include "api/jni/ClassCache.h"
#include "api/jni/JavaThread.h"
#include "qxsdk/genicam/Camera.h"
#include "qxsdk/genicam/EventSubscribe.h"
#include "qxsdk/genicam/StreamSource.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Korva::GenICam::Jni {

/// The kinds of callbacks, in the order of EventCallBack's methods.
enum class Kind { frame, connection, stream, paramUpdate, msgChannel };
inline constexpr int kindCount = 5;

class CJniHandle;

/// What the library calls for a handle. The library's lists keep it alive, not the handle, which it only reaches while
/// the handle exists.
class CRelay {
public:
    explicit CRelay(std::weak_ptr<CJniHandle> handle) : m_handle(std::move(handle)) {}

    void CB_frameArgProc(const CFrame& frame);
    void CB_connectArgProc(const SConnectArg& arg);
    void CB_streamArgProc(const SStreamArg& arg);
    void CB_paramUpdateProc(const SParamUpdataArg& arg);
    void CB_msgChannelProc(const SMsgChannelArg& arg);

private:
    /// Hands the call over and waits for it, without a share of the handle, which the call holds.
    template <class Call>
    void relay(Kind kind, Call call);

    const std::weak_ptr<CJniHandle> m_handle;
};

/// What the natives and callbacks of one camera share; a Java handle is its address.
///
/// Natives hold a share of it for their whole call, and so does each call into Java that waits, so that destroying it
/// frees it only when the last of them is done.
class CJniHandle : public std::enable_shared_from_this<CJniHandle> {
public:
    /// Lets only create() make a handle.
    class Passkey {
        friend class CJniHandle;
        Passkey() = default;
    };

    /// Null, after logging why, when the VM or a Java class cannot be reached.
    static std::shared_ptr<CJniHandle> create(JNIEnv* env, const ICameraPtr& camera);
    CJniHandle(Passkey, JavaVM* vm, const ICameraPtr& camera);
    ~CJniHandle();
    CJniHandle(const CJniHandle&) = delete;
    CJniHandle& operator=(const CJniHandle&) = delete;

    ICameraPtr getCameraSptr() const { return m_session.getCamera(); }
    IStreamSourcePtr getStreamSourceSptr() const { return m_session.getStreamSource(); }
    IEventSubscribePtr getEventSubscribeSptr() const { return m_session.getEventSubscribe(); }
    /// Connects the camera. The handle then holds the connection if this made it, and otherwise leaves it to the
    /// front end or handle that made it.
    CInternalCamera::EConnectOutcome connectCamera(ICamera& camera);
    /// Gives up the connection that the handle holds, if any; any other stays. Without one, the answer is whether the
    /// camera is connected: true for another's, false for a closed camera.
    bool disconnectCamera(ICamera& camera);
    /// For a handle that is destroyed: gives up the connection that it holds, if any, and says nothing of another. An
    /// open under way at that moment gives up what it makes.
    void giveUpHeldConnection();
    /// Each replaces the object held; false, after logging, when the system makes none.
    bool createCameraStreamSource();
    bool createCameraEventSubscribe();

    const CJniClassManager& classes() const { return m_classes; }

    void setImageOutFormat(uint32_t format) { m_outFormat = format; }
    void setBayerDemosaic(uint32_t method) { m_demosaic = method; }

    /// The lock of a kind's callback pair, which calls of that kind into Java hold. It may be taken again.
    std::recursive_mutex& lockOf(Kind kind) { return slot(kind).mutex; }
    /// Replaces the kind's Java callback and camera object. The kind's lock is held.
    void storePair(JNIEnv* env, Kind kind, jobject callback, jobject camera);
    /// Drops them if they are the given ones, and logs which differs otherwise. The kind's lock is held.
    bool releasePair(JNIEnv* env, Kind kind, jobject callback, jobject camera);

    /// The procedures that stand for this handle in the library; copies compare equal.
    IStreamSource::Proc frameProc() const;
    IEventSubscribe::Proc<SConnectArg> connectProc() const;
    IEventSubscribe::Proc<SStreamArg> streamProc() const;
    IEventSubscribe::Proc<SParamUpdataArg> paramUpdateProc() const;
    IEventSubscribe::Proc<SMsgChannelArg> msgChannelProc() const;

    /// Fills a FrameData from a frame, converting the image to the output format. The frame lock is held.
    bool fillFrameData(JNIEnv* env, jobject frameData, const CFrame& frame);

    /// Ends what the library may still call, and lets go of the Java objects, so that nothing reaches Java afterwards.
    void shutDown(JNIEnv* env);

    /// Hands a call into Java to the kind's thread, holding a share of the handle until it has run. What to wait for;
    /// null when the call was dropped.
    std::shared_ptr<CHandover> post(Kind kind, std::function<void(JNIEnv*, CJniHandle&)> call);

    /// The calls of the library's procedures, on the kind's Java thread.
    void callFrame(JNIEnv* env, const CFrame& frame);
    void callConnect(JNIEnv* env, const SConnectArg& arg);
    void callStream(JNIEnv* env, const SStreamArg& arg);
    void callParamUpdate(JNIEnv* env, const SParamUpdataArg& arg);
    void callMsgChannel(JNIEnv* env, const SMsgChannelArg& arg);

private:
    struct Slot {
        std::recursive_mutex mutex;
        jobject callback = nullptr;
        jobject camera = nullptr;
    };

    Slot& slot(Kind kind) { return m_slots[static_cast<int>(kind)]; }
    /// Under the kind's lock: builds the argument if a Java callback is stored, and calls it.
    template <class Build>
    void callWith(JNIEnv* env, Kind kind, Build build);
    /// Calls the kind's Java method with the argument, and the camera object too if one is stored. The lock is held.
    void callJava(JNIEnv* env, Kind kind, jobject argument);
    /// The Java arguments of the callbacks, as new local references; null when Java failed.
    jobject createFrameDataObject(JNIEnv* env, const CFrame& frame);
    jobject createStreamArgObject(JNIEnv* env, const SStreamArg& arg);
    jobject createParamUpdataArgObject(JNIEnv* env, const SParamUpdataArg& arg);
    jobject createMsgChannelArgObject(JNIEnv* env, const SMsgChannelArg& arg);
    /// A new object of the record class with its list of feature names set.
    template <class Type>
    jobject createWithNames(JNIEnv* env, const Type& type, const Infra::TVector<Infra::CString>& names);
    bool setFrameDataBuffer(JNIEnv* env, jobject frameData, const CFrame& frame);
    bool setConvertedImage(JNIEnv* env, jobject frameData, const CFrame& frame, uint32_t format);

    JavaVM* const m_vm;
    CCameraSession m_session; ///< its frame pump stays idle: frames reach Java through the relay
    /// The connection that an open of the handle made, until a close gives it up; 0 for none.
    std::atomic<CInternalCamera::ConnectionNumber> m_connection = 0;
    std::atomic<bool> m_destroyed = false;

    std::atomic<uint32_t> m_outFormat = 0;
    std::atomic<uint32_t> m_demosaic = 0;
    std::vector<uint8_t> m_converted; ///< reused from frame to frame, under the frame lock

    CJniClassManager m_classes;
    std::array<Slot, kindCount> m_slots;
    Memory::TSharedPtr<CRelay> m_relay;
    std::array<std::unique_ptr<CJavaThread>, kindCount> m_threads;
};

/// The natives' handle registry. A handle is only ever compared, so that any Java value is safe.
class CJniCommon {
public:
    static CJniCommon& getInstance();

    /// The one handle of the camera's key, made on first use; 0 on failure.
    jlong createHandle(JNIEnv* env, const ICameraPtr& camera);
    void destroyHandle(JNIEnv* env, jlong handle);
    /// A share of the handle, or null for a value that names none.
    std::shared_ptr<CJniHandle> find(jlong handle);
};

} // namespace Korva::GenICam::Jni
