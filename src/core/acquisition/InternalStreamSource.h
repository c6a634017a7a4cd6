#pragma once

#include "qxsdk/core/Frame.h"
#include "qxsdk/core/GrabStrategy.h"
#include "qxsdk/core/StreamStatisticsInfo.h"
#include "qxsdk/export.h"
#include "qxsdk/infra/Function.h"
#include "qxsdk/memory/SharedPtr.h"

#include <cstdint>

namespace Korva::GenICam {

class CInternalCamera;

/// Acquisition on one stream channel of one camera. Every member may be called from any thread, frame callbacks
/// included. The source does not keep its camera alive; once the camera is closed, its calls fail.
class QX_API CInternalStreamSource {
public:
    class QX_LOCAL Impl;
    using EGrabStrategy = GenICam::EGrabStrategy;
    using Proc = Infra::TFunction1<void, const CFrame&>;
    using ProcEx = Infra::TFunction2<void, const CFrame&, const void*>;

    CInternalStreamSource(const Memory::TSharedPtr<CInternalCamera>& camera, uint16_t channelId);
    /// Stops a running grab.
    ~CInternalStreamSource();
    CInternalStreamSource(const CInternalStreamSource&) = delete;
    CInternalStreamSource& operator=(const CInternalStreamSource&) = delete;

    /// Makes the buffers and starts the stream and the camera. With `maxImagesGrabbed` other than 0, frames come in
    /// order whatever the strategy, and a fetch beyond that number stops the camera and fails. Refused while this
    /// or another source grabs on the channel.
    bool startGrabbing(uint64_t maxImagesGrabbed = 0, EGrabStrategy strategy = grabStrategySequential);
    /// Stops the camera and the stream, wakes every waiting getFrame(), and waits for a running frame callback unless
    /// called from it. True also when nothing was running; false when the camera had been closed under the grab,
    /// which is over all the same.
    bool stopGrabbing();
    bool isGrabbing();
    /// Opens the stream channel again after the camera was reconnected. startGrabbing() does so by itself.
    bool createStream();

    /// Waits for the next frame. On failure `frame` is unchanged; a time-out sets no last error.
    bool getFrame(CFrame& frame, uint32_t timeoutMs) const;
    /// Drops the frames that wait to be fetched.
    bool clearFrameBuffer();

    /// Has `proc` called with each frame, on the thread "sendAsynFrameQueueThread". A source takes four callbacks.
    bool attachGrabbing(Proc proc);
    /// Waits for a running call of `proc`, unless called from a frame callback.
    bool detachGrabbing(Proc proc);
    /// As attachGrabbing(). One pair of callback and user pointer serves one source at a time.
    bool attachGrabbingEx(ProcEx proc, const void* pUser);
    bool detachGrabbingEx(ProcEx proc, const void* pUser);

    /// The buffers of the next grab: 8 unless set, and no more than the stream recommends. Refused while grabbing.
    bool setBufferCount(uint32_t count);
    /// GigE Vision: the milliseconds of silence after which the rest of a frame counts as missing.
    bool setInterPacketTimeout(uint32_t timeout);
    /// GigE Vision: the limits at which a frame with missing packets is given up.
    bool setSingleResendMaxPacketNum(uint32_t count);
    bool setMaxLostPacketNum(uint32_t count);
    bool setMaxResendRequestRetryByPacket(uint32_t count);
    /// USB3 Vision: the size and the number of the transfers in flight.
    bool setUrbTransfer(uint32_t size, uint32_t count);

    uint32_t getLostFrameCount() const;
    bool getStatisticsInfo(StreamStatisticsInfo& info);
    bool resetStatisticsInfo();

    /// For the tear-down at exit: stops every source of the process.
    static void stopAll();
    /// For the camera's connect, which holds its connection: each grab of the camera that its disconnection ended
    /// leaves the camera as a stop would.
    static void restoreAfterConnect(const Memory::TSharedPtr<CInternalCamera>& camera);

private:
    Memory::TSharedPtr<Impl> m_impl; // never null
};

} // namespace Korva::GenICam
