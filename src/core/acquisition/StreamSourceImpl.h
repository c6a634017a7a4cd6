#pragma once

#include "core/acquisition/CounterLog.h"
#include "core/acquisition/FrameDelivery.h"
#include "core/acquisition/InternalStreamSource.h"
#include "core/acquisition/TriggerNotification.h"

namespace Korva::GenICam {

/// The body of a stream source: it starts and stops grabs, and keeps their settings. The operations are documented in
/// CInternalStreamSource.
///
/// m_grabMutex is held through a start and a stop. No fetch takes it, and no thread is joined under it, so frame
/// callbacks may call anything. A start takes the camera's connection before it, as the connect does when it puts the
/// camera back; so no grab starts, and no query opens a channel, beside a connect or a disconnect. m_streamMutex guards
/// the reference, and is held while a stream that a connect opened is taken; the source's settings, written under both
/// locks, reach a stream under m_grabMutex only, when this source opens it or its start claims it.
class CInternalStreamSource::Impl {
public:
    Impl(const CameraPtr& camera, uint16_t channelId);

    bool startGrabbingImpl(uint64_t imageLimit, EGrabStrategy strategy);
    bool stopGrabbingImpl();
    /// Stops for good: a callback that is still running cannot start another grab.
    void abandon();
    bool isGrabbing();
    bool createStream();
    /// Leaves the camera, if it is this source's, as a stop would, if a grab of this source was ended by the camera's
    /// disconnection and nothing has put the camera back since. For the connect, which holds the connection.
    void restoreAfterConnect(const CameraPtr& camera);

    bool getFrame(CFrame& frame, uint32_t timeoutMs);
    CFrameDelivery& callbacks() { return *m_delivery; }

    bool setBufferCount(uint32_t count);
    bool setInterPacketTimeout(uint32_t timeout);
    uint32_t getLostFrameCountImpl();
    bool getStatisticsInfo(StreamStatisticsInfo& info);
    bool resetStatisticsInfo();

    /// Empty, with "camera offline" reported at that priority, once the camera has been closed.
    Memory::TSharedPtr<CTLStreamWrap> requireStream(int priority, DUzEre::CallSite site = {});

private:
    using StreamPtr = Memory::TSharedPtr<CTLStreamWrap>;

    CameraPtr requireCamera(DUzEre::CallSite site = {}) const;
    /// The channel's stream: after a reconnection, the one that the connect opened, if any. Opens nothing, and sets
    /// nothing on a stream that another source may be grabbing on.
    StreamPtr lockStream();
    /// The buffer count and the inter-packet time-out that the application set, on a stream new to this source or
    /// claimed by its start.
    void applySettings(CTLStreamWrap& stream) const;
    bool isGigEAreaScan() const { return m_row.number == CInternalCamera::typeGige && !m_lineScan; }
    void logBoundary(const CameraPtr& camera, bool isEnd, DUzEre::CallSite site = {}) const;

    /// Ends a grab whose stream a disconnection has closed, and waits for its callbacks; the camera is not reached.
    /// Until the connect has put the camera back, the grab is kept, unless `evenDisconnected`.
    void endClosedGrab(bool evenDisconnected);

    // The steps of a start and a stop, which hold m_grabMutex.
    StreamPtr openStream(const CameraPtr& camera);
    bool createBuffer(const CameraPtr& camera, const StreamPtr& stream);
    void prepareCamera(const CameraPtr& camera);
    bool excuteStart(const CameraPtr& camera, CTLStreamWrap& stream, EGrabStrategy strategy);
    bool startDelivery(uint64_t imageLimit, EGrabStrategy strategy);
    /// `undoing` a start that failed, whose log lines end with a full stop. A grab whose stream is closed does not
    /// reach the camera, which the connect puts back.
    bool endGrab(const CameraPtr& camera, bool undoing = false);
    /// False when the camera was connected and did not take "AcquisitionStop".
    bool stopCamera(const CameraPtr& camera, bool undoing);
    void restoreCamera(const CameraPtr& camera, bool presumedLost = false, bool undoing = false);

    const Memory::TWeakPtr<CInternalCamera> m_camera;
    const Technology& m_row;
    const uint16_t m_channelId;
    const std::shared_ptr<CFrameFetcher> m_fetcher;
    const std::shared_ptr<CFrameDelivery> m_delivery;
    const bool m_lineScan;
    std::atomic<bool> m_abandoned = false;

    std::mutex m_streamMutex;
    Memory::TWeakPtr<CTLStreamWrap> m_tlStream;

    std::mutex m_grabMutex;
    std::optional<uint32_t> m_bufferCount;        ///< as the application set it; written under m_streamMutex too
    std::optional<uint32_t> m_interPacketTimeout; ///< the same
    std::shared_ptr<CBufferPool> m_pool;          ///< set exactly while grabbing
    CTLStreamWrap::Claim m_claim;                 ///< the same
    /// The same, where the frames may take the camera's geometry.
    std::vector<std::shared_ptr<void>> m_geometryHolds;
    bool m_cameraRestored = false; ///< the connect has put the camera back from this grab, whose stream is closed
    bool m_restoreOwed = false;    ///< a grab of this source that its stream's closing ended left the camera locked
    PayloadFormat m_format;
    uint32_t m_realBufferCount = 0;
    CFrameDelivery::Thread m_asynThread;
    CTriggerNotification m_triggerNotification;
    CCounterLog m_counterLog;
};

} // namespace Korva::GenICam
