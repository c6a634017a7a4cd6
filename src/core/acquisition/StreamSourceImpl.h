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
/// callbacks may call anything. m_streamMutex is held only to copy or replace the reference.
class CInternalStreamSource::Impl {
public:
    Impl(const CameraPtr& camera, uint16_t channelId);

    bool startGrabbingImpl(uint64_t imageLimit, EGrabStrategy strategy);
    bool stopGrabbingImpl();
    /// Stops for good: a callback that is still running cannot start another grab.
    void abandon();
    bool isGrabbing();
    bool createStream();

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
    StreamPtr lockStream();
    bool isGigEAreaScan() const { return m_row.number == CInternalCamera::typeGige && !m_lineScan; }
    void logBoundary(const CameraPtr& camera, bool isEnd, DUzEre::CallSite site = {}) const;

    /// Ends a grab whose stream a disconnection has closed, and waits for its callbacks. While the camera is away the
    /// grab is kept, unless `evenDisconnected`, so that the camera can be restored once it is connected again.
    void endClosedGrab(bool evenDisconnected);

    // The steps of a start and a stop, which hold m_grabMutex.
    StreamPtr openStream(const CameraPtr& camera);
    bool createBuffer(const CameraPtr& camera, const StreamPtr& stream);
    void prepareCamera(const CameraPtr& camera);
    bool excuteStart(const CameraPtr& camera, CTLStreamWrap& stream, EGrabStrategy strategy);
    bool startDelivery(uint64_t imageLimit, EGrabStrategy strategy);
    /// `undoing` a start that failed, whose log lines end with a full stop.
    bool endGrab(const CameraPtr& camera, bool undoing = false);
    void restoreCamera(const CameraPtr& camera, bool presumedLost = false);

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
    std::optional<uint32_t> m_bufferCount;        ///< as the application set it
    std::optional<uint32_t> m_interPacketTimeout; ///< the same
    std::shared_ptr<CBufferPool> m_pool;          ///< set exactly while grabbing
    CTLStreamWrap::Claim m_claim;                 ///< the same
    /// The same, where the frames may take the camera's geometry.
    std::vector<std::shared_ptr<void>> m_geometryHolds;
    PayloadFormat m_format;
    uint32_t m_realBufferCount = 0;
    CFrameDelivery::Thread m_asynThread;
    CTriggerNotification m_triggerNotification;
    CCounterLog m_counterLog;
};

} // namespace Korva::GenICam
