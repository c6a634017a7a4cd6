#include "api/jni/Natives.h"

namespace Korva::GenICam::Jni {
namespace {

/// A call of the stream source with one number.
jboolean streamSetting(jlong handle, jint value, bool (IStreamSource::*setter)(uint32_t), DUzEre::CallSite site = {})
{
    return withStream<jboolean>(
        handle, JNI_FALSE,
        [&](CJniHandle&, IStreamSource& stream) { return (stream.*setter)(static_cast<uint32_t>(value)); }, site);
}

jboolean streamCall(jlong handle, bool (IStreamSource::*call)(), DUzEre::CallSite site = {})
{
    return withStream<jboolean>(
        handle, JNI_FALSE, [&](CJniHandle&, IStreamSource& stream) { return (stream.*call)(); }, site);
}

jboolean attach(JNIEnv* env, jlong handle, jobject callback, jobject camera, DUzEre::CallSite site = {})
{
    return withStream<jboolean>(
        handle, JNI_FALSE,
        [&](CJniHandle& owner, IStreamSource& stream) {
            {
                const std::lock_guard lock(owner.lockOf(Kind::frame));
                owner.storePair(env, Kind::frame, callback, camera);
            }
            return stream.attachGrabbing(owner.frameProc());
        },
        site);
}

jboolean detach(JNIEnv* env, jlong handle, jobject callback, jobject camera, DUzEre::CallSite site = {})
{
    return withStream<jboolean>(
        handle, JNI_FALSE,
        [&](CJniHandle& owner, IStreamSource& stream) {
            if (!stream.detachGrabbing(owner.frameProc()))
                return false;
            const std::lock_guard lock(owner.lockOf(Kind::frame));
            return owner.releasePair(env, Kind::frame, callback, camera);
        },
        site);
}

/// Stores a setting of the frame conversion, which may not change while frames come.
jboolean conversionSetting(JNIEnv* env, jlong handle, jobject value, void (CJniHandle::*setter)(uint32_t),
                           const char* refusal, DUzEre::CallSite site = {})
{
    return withStream<jboolean>(
        handle, JNI_FALSE,
        [&](CJniHandle& owner, IStreamSource& stream) {
            if (stream.isGrabbing()) {
                QX_JNI_ERROR("%s", refusal);
                return false;
            }
            const std::optional<jint> number = valueOf(env, value, site);
            if (!number)
                return false;
            (owner.*setter)(static_cast<uint32_t>(*number));
            return true;
        },
        site);
}

/// A technology's counters: the int fields in the order of the class cache, then the two doubles.
jobject countersOf(JNIEnv* env, const CountersClass& type, std::initializer_list<uint32_t> ints, double fps,
                   double bandwidth)
{
    Local object(env, env->NewObject(type.type, type.create));
    if (!object)
        return nullptr;
    int index = 0;
    for (const uint32_t value : ints)
        env->SetIntField(object.get(), type.ints[index++], static_cast<jint>(value));
    env->SetDoubleField(object.get(), type.fps, fps);
    env->SetDoubleField(object.get(), type.bandwidth, bandwidth);
    return object.release();
}

} // namespace

jboolean JNICALL JNI_startGrabbing(JNIEnv* env, jclass, jlong handle, jobject grabStrategy)
{
    const DUzEre::CallSite site;
    return withStream<jboolean>(
        handle, JNI_FALSE,
        [&](CJniHandle&, IStreamSource& stream) {
            const std::optional<jint> strategy = valueOf(env, grabStrategy, site);
            return strategy && stream.startGrabbing(0, static_cast<EGrabStrategy>(*strategy));
        },
        site);
}

jboolean JNICALL JNI_stopGrabbing(JNIEnv*, jclass, jlong handle)
{
    return streamCall(handle, &IStreamSource::stopGrabbing);
}

jboolean JNICALL JNI_isGrabbing(JNIEnv*, jclass, jlong handle)
{
    return streamCall(handle, &IStreamSource::isGrabbing);
}

jboolean JNICALL JNI_attachGrabbing(JNIEnv* env, jclass, jlong handle, jobject callback)
{
    return attach(env, handle, callback, nullptr);
}

jboolean JNICALL JNI_detachGrabbing(JNIEnv* env, jclass, jlong handle, jobject callback)
{
    return detach(env, handle, callback, nullptr);
}

jboolean JNICALL JNI_attachGrabbingEx(JNIEnv* env, jclass, jlong handle, jobject callback, jobject camera)
{
    return attach(env, handle, callback, camera);
}

jboolean JNICALL JNI_detachGrabbingEx(JNIEnv* env, jclass, jlong handle, jobject callback, jobject camera)
{
    return detach(env, handle, callback, camera);
}

jboolean JNICALL JNI_setBufferCount(JNIEnv*, jclass, jlong handle, jint count)
{
    return streamSetting(handle, count, &IStreamSource::setBufferCount);
}

jboolean JNICALL JNI_setInterPacketTimeout(JNIEnv*, jclass, jlong handle, jint timeout)
{
    return streamSetting(handle, timeout, &IStreamSource::setInterPacketTimeout);
}

jboolean JNICALL JNI_setSingleResendMaxPacketNum(JNIEnv*, jclass, jlong handle, jint count)
{
    return streamSetting(handle, count, &IStreamSource::setSingleResendMaxPacketNum);
}

jboolean JNICALL JNI_setMaxLostPacketNum(JNIEnv*, jclass, jlong handle, jint count)
{
    return streamSetting(handle, count, &IStreamSource::setMaxLostPacketNum);
}

jobject JNICALL JNI_getStatisticsInfo(JNIEnv* env, jclass, jlong handle)
{
    const DUzEre::CallSite site;
    return withStream<jobject>(
        handle, nullptr,
        [&](const CJniHandle& owner, IStreamSource& stream) -> jobject {
            StreamStatisticsInfo info{};
            if (!stream.getStatisticsInfo(info)) {
                QX_JNI_ERROR("[JNI] Get StatisticsInfo failed!");
                return nullptr;
            }
            const CJniClassManager& classes = owner.classes();
            Local top(env, env->NewObject(classes.statistics.type, classes.statistics.create));
            const Local type(env, top ? enumOf(env, classes.cameraType, info.cameraType) : nullptr);
            if (!type)
                return nullptr;
            env->SetObjectField(top.get(), classes.statistics.cameraType, type.get());

            const GigEStreamStatisticsInfo& gige = info.gige;
            const CompactStreamStatisticsInfo& compact = info.compact;
            jfieldID field = nullptr;
            jobject counters = nullptr;
            if (info.cameraType == ICamera::typeGige) {
                field = classes.statistics.gigeStatisticsInfo;
                counters = countersOf(env, classes.gigeCounters,
                                      {gige.lostPacket, gige.resendPacket, gige.resendRequest, gige.redundantPacket,
                                       gige.recoveredPacket, gige.invalidFormatPacket, gige.imageError,
                                       gige.lostPacketBlock, gige.tooManyConsecutiveResendsBlock,
                                       gige.tooManyLostPacketBlock, gige.missingBlockID, gige.imageReceived},
                                      gige.fps, gige.bandwidth);
            } else if (info.cameraType == ICamera::typeU3v || info.cameraType == ICamera::typePCIe) {
                const bool isUsb = info.cameraType == ICamera::typeU3v;
                field = isUsb ? classes.statistics.u3vStatisticsInfo : classes.statistics.pcieStatisticsInfo;
                counters = countersOf(
                    env, isUsb ? classes.u3vCounters : classes.pcieCounters,
                    {compact.imageError, compact.lostPacketBlock, compact.missingBlockID, compact.imageReceived},
                    compact.fps, compact.bandwidth);
            } else {
                return top.release();
            }
            const Local technology(env, counters);
            if (!technology)
                return nullptr;
            env->SetObjectField(top.get(), field, technology.get());
            return top.release();
        },
        site);
}

jboolean JNICALL JNI_resetStatisticsInfo(JNIEnv*, jclass, jlong handle)
{
    return streamCall(handle, &IStreamSource::resetStatisticsInfo);
}

jboolean JNICALL JNI_clearFrameBuffer(JNIEnv*, jclass, jlong handle)
{
    return streamCall(handle, &IStreamSource::clearFrameBuffer);
}

jboolean JNICALL JNI_setImageOutFormat(JNIEnv* env, jclass, jlong handle, jobject imageOutFormat)
{
    return conversionSetting(env, handle, imageOutFormat, &CJniHandle::setImageOutFormat,
                             "[JNI] Can not set imageOutFormat in grabbing!");
}

jboolean JNICALL JNI_setImageBayerDemosaic(JNIEnv* env, jclass, jlong handle, jobject bayerDemosaic)
{
    return conversionSetting(env, handle, bayerDemosaic, &CJniHandle::setBayerDemosaic,
                             "[JNI] Can not set bayerDemosaic in grabbing!");
}

jboolean JNICALL JNI_getFrame(JNIEnv* env, jclass, jlong handle, jobject frameData, jint timeoutMs)
{
    const DUzEre::CallSite site;
    return withStream<jboolean>(
        handle, JNI_FALSE,
        [&](CJniHandle& owner, IStreamSource& stream) {
            if (!frameData) {
                QX_JNI_ERROR("[JNI] The frameData is null.");
                return false;
            }
            CFrame frame;
            if (!stream.getFrame(frame, static_cast<uint32_t>(timeoutMs)))
                return false;
            // The frame lock keeps a frame callback from converting into the same buffer meanwhile.
            const std::lock_guard lock(owner.lockOf(Kind::frame));
            return owner.fillFrameData(env, frameData, frame);
        },
        site);
}

jboolean JNICALL JNI_setUsbUrbTransfer(JNIEnv*, jclass, jlong handle, jint count, jint size)
{
    const DUzEre::CallSite site;
    return withStream<jboolean>(
        handle, JNI_FALSE,
        [&](CJniHandle& owner, IStreamSource& stream) {
            const ICameraPtr camera = owner.getCameraSptr();
            const char* serial = camera && camera->getSerialNumber() ? camera->getSerialNumber() : "";
            const auto number = static_cast<uint32_t>(count);
            const auto bytes = static_cast<uint32_t>(size);
            QX_LOG_AT(site, DUzEre::priorityInfo, "begin, SerialNumber=[%s], nNum=[%u], , nSize=[%u]", serial, number,
                      bytes);
            if (number < 5 || number > 256) {
                QX_JNI_ERROR("urb num=[%u] is out of range! SerialNumber = [%s]", number, serial);
                return false;
            }
            if (bytes < 8 || bytes > 512) {
                QX_JNI_ERROR("urb size=[%u] is out of range! SerialNumber = [%s]", bytes, serial);
                return false;
            }
            if (!stream.setUrbTransfer(number, bytes)) {
                QX_JNI_ERROR("setUrbTransfer failed! SerialNumber = [%s]", serial);
                return false;
            }
            QX_LOG_AT(site, DUzEre::priorityInfo, "end, SerialNumber=[%s]", serial);
            return true;
        },
        site);
}

} // namespace Korva::GenICam::Jni
