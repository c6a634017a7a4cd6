// The exports that grab, hand out frames and count the stream, on whichever handle owns it.

#include "api/common/FrameRecord.h"
#include "api/framegrabber/FGCall.h"

#include <cstring>
#include <thread>

using namespace DUzEre;
using namespace Korva::GenICam;

namespace {

/// The number of buffers that a stream starts with unless the application chose one.
constexpr uint32_t DefaultBufferCount = 4;
constexpr std::chrono::milliseconds RestartPause(10);

/// Runs `body(stream)` if the owner has a stream, and answers `missing` if not.
template <class Body>
int withStream(const CCall& call, CFGHandle& owner, int missing, Body body)
{
    const IStreamSourcePtr stream = owner.getStreamSource();
    if (!stream) {
        call.missing("streamSptr");
        return missing;
    }
    return body(stream);
}

bool isCoaXPress(CFGHandle& owner)
{
    const uint32_t technology = owner.getCamera()->getType();
    return technology == fgCXPCard || technology == fgCXPCamera;
}

/// `namesCamera`: the line about a refusal and the end line name the serial number.
int startGrabbing(CCall& call, CFGHandle& owner, uint64_t maxImagesGrabbed, uint32_t strategy, bool namesCamera)
{
    return withStream(call, owner, IQX_ERR_OBJECT_MISSING, [&](const IStreamSourcePtr& stream) {
        if (stream->isGrabbing())
            return IQX_ERR_GRABBING;
        if (!owner.isBufferCountSet()) {
            stream->setBufferCount(DefaultBufferCount);
            owner.setBufferCountSet(true);
        }
        const auto order =
            strategy == IQX_GRAB_UNDEFINED ? grabStrategySequential : static_cast<EGrabStrategy>(strategy);
        if (!owner.session().startGrabbing(stream, maxImagesGrabbed, order)) {
            return namesCamera
                       ? call.fail(IQX_ERR_NO_MEMORY, "startGrabbing failed! SerialNumber=[%s]", call.serialNumber())
                       : call.fail(IQX_ERR_NO_MEMORY, "startGrabbing failed!");
        }
        namesCamera ? call.end() : call.endAlone();
        return IQX_OK;
    });
}

void copyCounters(const CompactStreamStatisticsInfo& counters, IQX_U3VStreamStatisticsInfo& record, size_t count)
{
    const uint32_t from[] = {counters.imageError,       counters.lostPacketBlock,   counters.overrideImage,
                             counters.missingBlockID,   counters.driverCounters[0], counters.driverCounters[1],
                             counters.driverCounters[2]};
    uint32_t* const to[] = {&record.imageError,     &record.lostPacketBlock, &record.overrideBlock,
                            &record.missingBlockID, &record.reserved0[0],    &record.reserved0[1],
                            &record.reserved0[2]};
    for (size_t i = 0; i < count; ++i)
        *to[i] = from[i];
    record.imageReceived = counters.imageReceived;
    record.fps = counters.fps;
    record.bandwidth = counters.bandwidth;
}

void copyCounters(const CompactStreamStatisticsInfo& counters, IQX_GigEStreamStatisticsInfo& record)
{
    record.imageError = counters.imageError;
    record.lostPacketBlock = counters.lostPacketBlock;
    record.missingBlockID = counters.overrideImage;
    record.reserved1[0] = counters.missingBlockID;
    record.imageReceived = counters.imageReceived;
    record.fps = counters.fps;
    record.bandwidth = counters.bandwidth;
}

/// The kinds of statistics record that the card streams give.
enum StatisticsKind : uint32_t { gigeCard = 0, cameraLinkCard = 2, coaxpressCard = 3, unknown = 255 };

int getStatistics(const CCall& call, IStreamSource& stream, IQX_StreamStatisticsInfo& record)
{
    std::memset(&record, 0, sizeof record);
    StreamStatisticsInfo counters = {};
    if (!stream.getStatisticsInfo(counters))
        return IQX_ERR_STATISTICS;
    record.cameraType = IQX_FGCommon::getStatisticsTypeByDeviceType(counters.cameraType);
    switch (record.cameraType) {
    case cameraLinkCard: copyCounters(counters.compact, record.pcieStatisticsInfo, 7); break;
    case coaxpressCard: copyCounters(counters.compact, record.pcieStatisticsInfo, 4); break;
    case gigeCard: copyCounters(counters.compact, record.gigeStatisticsInfo); break;
    default: return call.fail(IQX_ERR_NOT_SUPPORTED, "DeviceType is not support.");
    }
    return IQX_OK;
}

/// The marks of the handle called and of the one that owns its stream, which a frame handed out through them keeps.
FrameMarks marksOf(const void* handle, const CFGHandle& owner)
{
    if (dynamic_cast<const void*>(&owner) == handle)
        return {owner.frameMark()};
    return {owner.frameMark(), IQX_FGCommon::getInstance().frameMarkOf(handle)};
}

} // namespace

int IQX_FG_StartGrabbing(void* handle)
{
    return withStreamOwner(handle, {}, [](CCall& call, CFGHandle& owner) {
        call.begin(linesAt(priorityInfo));
        return startGrabbing(call, owner, 0, IQX_GRAB_SEQUENTIAL, true);
    });
}

int IQX_FG_StartGrabbingEx(void* handle, uint64_t maxImagesGrabbed, uint32_t strategy)
{
    return withStreamOwner(handle, {}, [&](CCall& call, CFGHandle& owner) {
        call.begin(
            linesAt(priorityInfo, ", maxImagesGrabbed=[%" PRIu64 "], strategy=[%u]", maxImagesGrabbed, strategy));
        if (isCoaXPress(owner))
            return IQX_ERR_NOT_SUPPORTED;
        return startGrabbing(call, owner, maxImagesGrabbed, strategy, false);
    });
}

int IQX_FG_StopGrabbing(void* handle)
{
    return withStreamOwner(handle, {}, [](CCall& call, CFGHandle& owner) {
        call.begin(linesAt(priorityInfo));
        return withStream(call, owner, IQX_ERR_OBJECT_MISSING, [&](const IStreamSourcePtr& stream) {
            if (!owner.session().stopGrabbing(*stream))
                return call.fail(IQX_ERR_STOP_FAILED, "stopGrabbing failed! SerialNumber=[%s]", call.serialNumber());
            call.end();
            return IQX_OK;
        });
    });
}

bool IQX_FG_IsGrabbing(void* handle)
{
    bool grabbing = false;
    withStreamOwner(handle, {}, [&](CCall& call, CFGHandle& owner) {
        call.begin(linesAt(priorityInfo));
        return withStream(call, owner, IQX_ERR_OBJECT_MISSING, [&](const IStreamSourcePtr& stream) {
            grabbing = stream->isGrabbing();
            call.endAlone();
            return IQX_OK;
        });
    });
    return grabbing;
}

int IQX_FG_SetBufferCount(void* handle, uint32_t nSize)
{
    return withStreamOwner(handle, {}, [&](CCall& call, CFGHandle& owner) {
        // Whatever follows, the application has chosen: the start does not apply its default.
        owner.setBufferCountSet(true);
        call.begin(linesAt(priorityInfo, ", nSize=[%u]", nSize));
        return withStream(call, owner, IQX_ERR_OBJECT_MISSING, [&](const IStreamSourcePtr& stream) {
            if (stream->isGrabbing())
                return call.fail(IQX_ERR_GRABBING, "setBufferCount failed!, device is grabbing");
            if (!stream->setBufferCount(nSize))
                return call.fail(IQX_ERR_REFUSED, "setBufferCount failed!");
            call.addToEnd(", nSize=[%u]", nSize);
            call.end();
            return IQX_OK;
        });
    });
}

int IQX_FG_ClearFrameBuffer(void* handle)
{
    return withStreamOwner(handle, {}, [](CCall& call, CFGHandle& owner) {
        call.begin(linesAt(priorityInfo));
        if (isCoaXPress(owner))
            return IQX_ERR_NOT_SUPPORTED;
        return withStream(call, owner, IQX_ERR_HANDLE, [&](const IStreamSourcePtr& stream) {
            if (!stream->isGrabbing())
                return IQX_ERR_NOT_GRABBING;
            if (!owner.session().stopGrabbing(*stream))
                return IQX_ERR_REFUSED;
            std::this_thread::sleep_for(RestartPause);
            return owner.session().startGrabbing(stream, 0, grabStrategySequential) ? IQX_OK : IQX_ERR_NO_MEMORY;
        });
    });
}

int IQX_FG_GetFrame(void* handle, IQX_Frame* pFrame, uint32_t timeoutMs)
{
    return withStreamOwner(handle, {QX_ARG(pFrame)}, [&](CCall& call, CFGHandle& owner) {
        return withStream(call, owner, IQX_ERR_HANDLE, [&](const IStreamSourcePtr& stream) {
            CFrame frame;
            if (!owner.session().pump().getFrame(*stream, frame, timeoutMs))
                return IQX_ERR_NO_FRAME;
            return addFrame(*pFrame, frame, marksOf(handle, owner));
        });
    });
}

/// A frame needs neither its stream nor its device: it goes back through any open handle, and through a closed one
/// while a frame that came through it is held.
int IQX_FG_ReleaseFrame(void* handle, IQX_Frame* pFrame)
{
    return withArguments({QX_ARG(pFrame), heldFrame(pFrame)}, [&](CallSite site) {
        if (!IQX_FGCommon::getInstance().takesFramesBack(handle, IQX_FGCommon::FrameReturn::eitherKind)) {
            QX_LOG_AT(site, priorityError, "The handleSptr is NULL!");
            QX_LOG_AT(site, priorityError, "get stream real handle failed. invalid handle[%p]", handle);
            return IQX_ERR_HANDLE;
        }
        return releaseFrame(*pFrame, "pFrame->frameHandle", site);
    });
}

int IQX_FG_CloneFrame(void* handle, const IQX_Frame* pFrame, IQX_Frame* pCloneFrame)
{
    return withStreamOwner(
        handle, {QX_ARG(pFrame), QX_ARG(pCloneFrame), heldFrame(pFrame)},
        [&](CCall& call, CFGHandle& owner) { return cloneFrame(call, *pFrame, *pCloneFrame, marksOf(handle, owner)); });
}

int IQX_FG_GetStatisticsInfo(void* handle, IQX_StreamStatisticsInfo* pStreamStatsInfo)
{
    return withStreamOwner(handle, {QX_ARG(pStreamStatsInfo)}, [&](CCall& call, CFGHandle& owner) {
        return withStream(call, owner, IQX_ERR_HANDLE, [&](const IStreamSourcePtr& stream) {
            return getStatistics(call, *stream, *pStreamStatsInfo);
        });
    });
}

int IQX_FG_ResetStatisticsInfo(void* handle)
{
    return withStreamOwner(handle, {}, [](CCall& call, CFGHandle& owner) {
        return withStream(call, owner, IQX_ERR_OBJECT_MISSING, [](const IStreamSourcePtr& stream) {
            return stream->resetStatisticsInfo() ? IQX_OK : IQX_ERR_STATISTICS;
        });
    });
}

int IQX_FG_AttachGrabbing(void* handle, IQX_FrameCallBack proc, void* pUser)
{
    return withStreamOwner(handle, {}, [&](CCall& call, CFGHandle& owner) {
        call.begin(linesAt(priorityInfo, ", proc=[%p]", reinterpret_cast<void*>(proc)));
        const int result = owner.attachGrabbing({proc, pUser});
        call.end();
        return result;
    });
}
