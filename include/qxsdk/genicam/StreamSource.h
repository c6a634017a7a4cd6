#pragma once

#include "qxsdk/core/Frame.h"
#include "qxsdk/core/GrabStrategy.h"
#include "qxsdk/core/StreamStatisticsInfo.h"
#include "qxsdk/export.h"
#include "qxsdk/infra/Function.h"
#include "qxsdk/memory/SharedPtr.h"

#include <cstdint>

namespace Korva::GenICam {

/// The images of one stream channel of an open camera; made by CSystem::createStreamSource().
///
/// Any thread may call it, frame callbacks included. A failure gives false, with the reason in Infra::getLastError().
/// Dropping the last pointer to the source stops its grab.
class QX_API IStreamSource {
protected:
    virtual ~IStreamSource() = default;

public:
    using EGrabStrategy = GenICam::EGrabStrategy;
    using Proc = Infra::TFunction1<void, const CFrame&>;
    using ProcEx = Infra::TFunction2<void, const CFrame&, const void*>;

    /// Makes the buffers and starts the stream and the camera. With `maxImagesGrabbed` other than 0, frames come in
    /// order whatever the strategy, and a fetch beyond that number stops the camera and fails.
    virtual bool startGrabbing(uint64_t maxImagesGrabbed = 0, EGrabStrategy strategy = grabStrategySequential) = 0;
    /// Stops the camera and the stream, wakes every waiting getFrame(), and waits for a running frame callback unless
    /// called from it. True also when nothing was running.
    virtual bool stopGrabbing() = 0;
    /// Whether a grab was started and not stopped.
    virtual bool isGrabbing() = 0;

    /// Waits for the next frame, whose buffer returns to the stream with the frame's last copy. On failure `frame` is
    /// unchanged; a time-out sets no last error.
    virtual bool getFrame(CFrame& frame, uint32_t timeoutMs) = 0;

    /// Has `proc` called with each frame, on the source's thread "sendAsynFrameQueueThread". Copy the CFrame to keep
    /// the image beyond the call. A source takes four callbacks.
    virtual bool attachGrabbing(Proc proc) = 0;
    /// Takes a callback equal to the attached one. Waits for a running call of it, unless called from a frame callback.
    virtual bool detachGrabbing(Proc proc) = 0;

    /// The buffers of the next grab: 8 unless set, and no more than the stream recommends. Refused while grabbing.
    virtual bool setBufferCount(uint32_t count) = 0;

    /// As attachGrabbing(), with `pUser` as the second argument. One such pair serves one source at a time.
    virtual bool attachGrabbingEx(ProcEx proc, void* pUser) = 0;
    virtual bool detachGrabbingEx(ProcEx proc, void* pUser) = 0;

    /// GigE Vision: the milliseconds of silence after which the rest of a frame counts as missing.
    virtual bool setInterPacketTimeout(uint32_t timeout) = 0;
    /// GigE Vision: the longest run of missing packets that is asked for again; a longer one costs the frame.
    virtual bool setSingleResendMaxPacketNum(uint32_t count) = 0;
    /// GigE Vision: the most packets that a frame may miss before it is given up.
    virtual bool setMaxLostPacketNum(uint32_t count) = 0;

    /// Reads the stream's counters.
    virtual bool getStatisticsInfo(StreamStatisticsInfo& info) = 0;
    /// Sets them to zero.
    virtual bool resetStatisticsInfo() = 0;
    /// Drops the frames that wait to be fetched.
    virtual bool clearFrameBuffer() = 0;

    /// USB3 Vision: the number and the size of the transfers in flight.
    virtual bool setUrbTransfer(uint32_t count, uint32_t size) = 0;

    /// GigE Vision: how often one lost packet is asked for again before its frame is given up.
    virtual bool setMaxResendRequestRetryByPacket(uint32_t count) = 0;
};

using IStreamSourcePtr = Memory::TSharedPtr<IStreamSource>;

} // namespace Korva::GenICam
