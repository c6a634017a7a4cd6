// The exports that grab, hand out frames, and tune and count the stream.

#include "api/common/FrameRecord.h"
#include "api/iqx/HandleCall.h"

#include <cstring>

using namespace DUzEre;
using namespace Korva::GenICam;

namespace {

constexpr uint32_t MinUrbCount = 5;
constexpr uint32_t MaxUrbCount = 256;
constexpr uint32_t MinUrbSize = 8;
constexpr uint32_t MaxUrbSize = 512;

/// Runs `body(stream)` if the camera is open.
template <class Body>
int withStream(const CCall& call, CIQXHandle& owner, Body body, int priority = priorityError)
{
    const IStreamSourcePtr stream = owner.session().getStreamSource();
    return stream ? body(stream) : call.missing("streamSptr", priority);
}

/// The frame of the calls that an application makes for every frame: they log nothing above the trace.
CallFrame polled(std::initializer_list<Argument> needs, Gate gate = Gate::none)
{
    return {.needs = needs, .gate = gate, .lookupPriority = priorityTrace};
}

int failed(const CCall& call, const char* operation)
{
    return call.fail(IQX_ERR_GENERAL, "%s failed! SerialNumber=[%s]", operation, call.serialNumber());
}

int startGrabbing(const CCall& call, CIQXHandle& owner, uint64_t maxImagesGrabbed, int32_t strategy)
{
    const auto order = strategy == IQX_GRAB_UNDEFINED ? grabStrategySequential : static_cast<EGrabStrategy>(strategy);
    return withStream(call, owner, [&](const IStreamSourcePtr& stream) {
        if (!owner.session().startGrabbing(stream, maxImagesGrabbed, order))
            return failed(call, "startGrabbing");
        owner.setReGrabbing(true);
        return IQX_OK;
    });
}

void copyCounters(const GigEStreamStatisticsInfo& counters, IQX_GigEStreamStatisticsInfo& record)
{
    record.lostPacket = counters.lostPacket;
    record.resendPacket = counters.resendPacket;
    record.resendRequest = counters.resendRequest;
    record.redundantPacket = counters.redundantPacket;
    record.recoveredPacket = counters.recoveredPacket;
    record.invalidFormatPacket = counters.invalidFormatPacket;
    record.imageError = counters.imageError;
    record.lostPacketBlock = counters.lostPacketBlock;
    record.missingBlockID = counters.missingBlockID;
    record.tooManyConsecutiveResendsBlock = counters.tooManyConsecutiveResendsBlock;
    record.tooManyLostPacketBlock = counters.tooManyLostPacketBlock;
    record.extraBlockCount = counters.tooManyResendRequestsBlock;
    record.imageReceived = counters.imageReceived;
    record.fps = counters.fps;
    record.bandwidth = counters.bandwidth;
}

void copyCounters(const CompactStreamStatisticsInfo& counters, IQX_U3VStreamStatisticsInfo& record)
{
    record.imageError = counters.imageError;
    record.lostPacketBlock = counters.lostPacketBlock;
    record.overrideBlock = counters.overrideImage;
    record.missingBlockID = counters.missingBlockID;
    record.imageReceived = counters.imageReceived;
    record.fps = counters.fps;
    record.bandwidth = counters.bandwidth;
}

int getStatistics(IStreamSource& stream, IQX_StreamStatisticsInfo& record)
{
    std::memset(&record, 0, sizeof record);
    StreamStatisticsInfo counters = {};
    if (!stream.getStatisticsInfo(counters))
        return IQX_ERR_STATISTICS;
    record.cameraType = counters.cameraType;
    switch (counters.cameraType) {
    case IQX_CAMERA_GIGE: copyCounters(counters.gige, record.gigeStatisticsInfo); break;
    case IQX_CAMERA_USB3: copyCounters(counters.compact, record.u3vStatisticsInfo); break;
    case IQX_CAMERA_PCIE: copyCounters(counters.compact, record.pcieStatisticsInfo); break;
    }
    return IQX_OK;
}

/// A limit of the GigE Vision stream. The messages are formats that may take the serial number.
struct GigELimit {
    bool (IStreamSource::*set)(uint32_t);
    const char* argument;
    const char* notGigE;
    const char* failure;
};

int setGigELimit(IQX_HANDLE handle, uint32_t value, const GigELimit& limit, CallSite site = {})
{
    const auto body = [&](CCall& call, CIQXHandle& owner) {
        if (owner.getCamera()->getType() != ICamera::typeGige)
            return call.fail(IQX_ERR_NOT_SUPPORTED, limit.notGigE, call.serialNumber());
        return withStream(call, owner, [&](const IStreamSourcePtr& stream) {
            return (*stream.*limit.set)(value) ? IQX_OK
                                               : call.fail(IQX_ERR_GENERAL, limit.failure, call.serialNumber());
        });
    };
    return withHandle(handle, {.lines = linesAt(priorityInfo, ", %s=[%u]", limit.argument, value)}, body, site);
}

int setUrbTransfer(const CCall& call, CIQXHandle& owner, uint32_t count, uint32_t size)
{
    const char* serialNumber = call.serialNumber();
    if (count < MinUrbCount || count > MaxUrbCount)
        return call.fail(IQX_ERR_PARAM, "urb num=[%u] is out of range! SerialNumber = [%s]", count, serialNumber);
    if (size < MinUrbSize || size > MaxUrbSize)
        return call.fail(IQX_ERR_PARAM, "urb size=[%u] is out of range! SerialNumber = [%s]", size, serialNumber);
    if (isBusy(owner, Gate::strict))
        return IQX_ERR_GENERAL;
    if (owner.getCamera()->getType() != ICamera::typeU3v)
        return call.fail(IQX_ERR_NOT_SUPPORTED, "Device type is not U3V! SerialNumber = [%s]", serialNumber);
    return withStream(call, owner, [&](const IStreamSourcePtr& stream) {
        if (!stream->setUrbTransfer(count, size))
            return call.fail(IQX_ERR_GENERAL, "setUrbTransfer failed! SerialNumber = [%s]", serialNumber);
        return IQX_OK;
    });
}

} // namespace

int IQX_StartGrabbing(IQX_HANDLE handle)
{
    return withHandle(handle, {.lines = linesAt(priorityInfo)}, [](CCall& call, CIQXHandle& owner) {
        return startGrabbing(call, owner, 0, IQX_GRAB_SEQUENTIAL);
    });
}

int IQX_StartGrabbingEx(IQX_HANDLE handle, uint64_t maxImagesGrabbed, int32_t strategy)
{
    const Lines lines =
        linesAt(priorityInfo, ", maxImagesGrabbed=[%" PRIu64 "], strategy=[%d]", maxImagesGrabbed, strategy);
    return withHandle(handle, {.lines = lines}, [&](CCall& call, CIQXHandle& owner) {
        return startGrabbing(call, owner, maxImagesGrabbed, strategy);
    });
}

int IQX_StopGrabbing(IQX_HANDLE handle)
{
    return withHandle(handle, {.lines = linesAt(priorityInfo), .gate = Gate::lenient},
                      [](CCall& call, CIQXHandle& owner) {
                          return withStream(call, owner, [&](const IStreamSourcePtr& stream) {
                              if (!owner.session().stopGrabbing(*stream))
                                  return failed(call, "stopGrabbing");
                              owner.setReGrabbing(false);
                              return IQX_OK;
                          });
                      });
}

bool IQX_IsGrabbing(IQX_HANDLE handle)
{
    return askHandle(handle, [](CCall& call, CIQXHandle& owner, bool& answer) {
        const auto ask = [&](const IStreamSourcePtr& stream) {
            answer = stream->isGrabbing();
            return IQX_OK;
        };
        return withStream(call, owner, ask, priorityTrace);
    });
}

int IQX_GetFrame(IQX_HANDLE handle, IQX_Frame* pFrame, uint32_t timeoutMs)
{
    return withHandle(handle, polled({QX_ARG(pFrame)}), [&](CCall& call, CIQXHandle& owner) {
        switch (owner.state().busy(true)) {
        case CHandleState::Busy::reconnecting: return IQX_ERR_RECONNECT_ACTIVE;
        case CHandleState::Busy::restreaming: return IQX_ERR_REGRAB_ACTIVE;
        case CHandleState::Busy::no: break;
        }
        const auto fetch = [&](const IStreamSourcePtr& stream) {
            CFrame frame;
            const bool fetched = owner.session().pump().getFrame(*stream, frame, timeoutMs);
            return fetched ? addFrame(*pFrame, frame) : IQX_ERR_NO_FRAME;
        };
        return withStream(call, owner, fetch, priorityTrace);
    });
}

int IQX_ReleaseFrame(IQX_HANDLE handle, IQX_Frame* pFrame)
{
    return withHandle(handle, polled({QX_ARG(pFrame), heldFrame(pFrame)}), [&](CCall& call, CIQXHandle&) {
        return releaseFrame(*pFrame, "pFrame->frameHandle", call.site());
    });
}

int IQX_CloneFrame(IQX_HANDLE handle, const IQX_Frame* pFrame, IQX_Frame* pCloneFrame)
{
    return withHandle(handle, polled({QX_ARG(pFrame), QX_ARG(pCloneFrame), heldFrame(pFrame)}),
                      [&](CCall& call, CIQXHandle&) { return cloneFrame(call, *pFrame, *pCloneFrame); });
}

int IQX_GetChunkDataByIndex(IQX_HANDLE handle, const IQX_Frame* pFrame, uint32_t index,
                            IQX_ChunkDataInfo* pChunkDataInfo)
{
    return withHandle(
        handle, polled({QX_ARG(pFrame), heldFrame(pFrame), QX_ARG(pChunkDataInfo)}),
        [&](CCall& call, CIQXHandle&) { return getChunkDataByIndex(call, *pFrame, index, *pChunkDataInfo); });
}

int IQX_SetBufferCount(IQX_HANDLE handle, uint32_t nSize)
{
    return withHandle(
        handle, {.lines = linesAt(priorityInfo, ", nSize=[%u]", nSize)}, [&](CCall& call, CIQXHandle& owner) {
            return withStream(call, owner, [&](const IStreamSourcePtr& stream) {
                if (stream->isGrabbing())
                    return call.fail(IQX_ERR_GRABBING, "setBufferCount failed!, device is grabbing");
                return stream->setBufferCount(nSize) ? IQX_OK : call.fail(IQX_ERR_REFUSED, "setBufferCount failed!");
            });
        });
}

int IQX_ClearFrameBuffer(IQX_HANDLE handle)
{
    return withHandle(handle, {.lines = linesAt(priorityTrace)}, [](CCall& call, CIQXHandle& owner) {
        const auto clear = [&](const IStreamSourcePtr& stream) {
            return owner.session().clearFrameBuffer(*stream) ? IQX_OK : failed(call, "clearFrameBuffer");
        };
        return withStream(call, owner, clear, priorityTrace);
    });
}

int IQX_GetStatisticsInfo(IQX_HANDLE handle, IQX_StreamStatisticsInfo* pStreamStatsInfo)
{
    return withHandle(handle, polled({QX_ARG(pStreamStatsInfo)}, Gate::strict), [&](CCall& call, CIQXHandle& owner) {
        const auto read = [&](const IStreamSourcePtr& stream) { return getStatistics(*stream, *pStreamStatsInfo); };
        return withStream(call, owner, read, priorityTrace);
    });
}

int IQX_ResetStatisticsInfo(IQX_HANDLE handle)
{
    return withHandle(handle, {}, [](CCall& call, CIQXHandle& owner) {
        return withStream(call, owner, [](const IStreamSourcePtr& stream) {
            return stream->resetStatisticsInfo() ? IQX_OK : IQX_ERR_STATISTICS;
        });
    });
}

int IQX_GIGE_SetInterPacketTimeout(IQX_HANDLE handle, uint32_t nTimeout)
{
    return setGigELimit(handle, nTimeout,
                        {&IStreamSource::setInterPacketTimeout, "nTimeout", "Device type is not gige!",
                         "setInterPacketTimeout failed!, SerialNumber=[%s]"});
}

int IQX_GIGE_SetSingleResendMaxPacketNum(IQX_HANDLE handle, uint32_t maxPacketNum)
{
    return setGigELimit(handle, maxPacketNum,
                        {&IStreamSource::setSingleResendMaxPacketNum, "maxPacketNum",
                         "Device type is not gige! SerialNumber=[%s]",
                         "setSingleResendMaxPacketNum failed! SerialNumber=[%s]"});
}

int IQX_GIGE_SetMaxLostPacketNum(IQX_HANDLE handle, uint32_t maxLostPacketNum)
{
    return setGigELimit(handle, maxLostPacketNum,
                        {&IStreamSource::setMaxLostPacketNum, "maxLostPacketNum",
                         "Device type is not gige! SerialNumber = [%s]",
                         "setMaxLostPacketNum failed! SerialNumber = [%s]"});
}

int IQX_USB_SetUrbTransfer(IQX_HANDLE handle, uint32_t nNum, uint32_t nSize)
{
    const Lines lines = linesAt(priorityInfo, ", nNum=[%u], , nSize=[%u]", nNum, nSize);
    return withHandle(handle, {.lines = lines, .gate = Gate::none},
                      [&](CCall& call, CIQXHandle& owner) { return setUrbTransfer(call, owner, nNum, nSize); });
}
