#include "core/acquisition/StreamSourceImpl.h"

#include "core/Errors.h"
#include "core/acquisition/AcquisitionCommands.h"
#include "core/acquisition/StreamSourceManager.h"
#include "core/camera/CameraImpl.h"

#include <algorithm>

namespace Korva::GenICam {
namespace {

constexpr uint32_t DefaultBufferCount = 8;
/// Not for line-scan cameras, whose frames may pause for as long as the lines do.
constexpr uint32_t AreaScanInterPacketTimeout = 50;

/// A camera that cannot be asked counts as line scan, for which nothing is assumed.
bool readScanType(const CameraPtr& camera, const Technology& row)
{
    return !camera || !row.readsScanType || !camera->isConnected(true) || isLineScan(camera);
}

} // namespace

CInternalStreamSource::Impl::Impl(const CameraPtr& camera, uint16_t channelId)
    : m_camera(camera), m_row(technology(camera ? camera->getType() : CInternalCamera::typeLocal)),
      m_channelId(channelId), m_fetcher(std::make_shared<CFrameFetcher>(camera)),
      m_delivery(std::make_shared<CFrameDelivery>(m_fetcher)), m_lineScan(readScanType(camera, m_row))
{
    if (!camera)
        QX_LOG_ERROR("cameraPtr is NULL");
    else if (!CStreamSourceManager::getInstance()->getTLStream(camera, m_tlStream, m_channelId))
        QX_LOG_ERROR("Fail to get TLStream from the map.");
}

CameraPtr CInternalStreamSource::Impl::requireCamera(DUzEre::CallSite site) const
{
    CameraPtr camera = m_camera.lock();
    if (!camera)
        QX_LOG_AT(site, DUzEre::priorityError, "cameralSptr is NULL");
    return camera;
}

Memory::TSharedPtr<CTLStreamWrap> CInternalStreamSource::Impl::lockStream()
{
    const std::lock_guard lock(m_streamMutex);
    StreamPtr stream = m_tlStream.lock();
    if (stream && !stream->isClosed())
        return stream;
    const CameraPtr camera = m_camera.lock();
    StreamPtr reopened = camera ? CStreamSourceManager::getInstance()->findTLStream(*camera, m_channelId) : nullptr;
    if (!reopened)
        return stream;
    // Another source may be grabbing on it: this one's settings reach it at this one's start.
    m_tlStream = reopened;
    return reopened;
}

void CInternalStreamSource::Impl::applySettings(CTLStreamWrap& stream) const
{
    // A new stream has room for its default number of buffers only.
    if (m_bufferCount)
        stream.setBufferCount(*m_bufferCount);
    if (m_interPacketTimeout)
        stream.setInterPacketTimeout(*m_interPacketTimeout);
}

Memory::TSharedPtr<CTLStreamWrap> CInternalStreamSource::Impl::requireStream(int priority, DUzEre::CallSite site)
{
    StreamPtr stream = lockStream();
    if (!stream)
        reportFailure(site, priority, CoreError::Offline, "camera offline");
    return stream;
}

void CInternalStreamSource::Impl::logBoundary(const CameraPtr& camera, bool isEnd, DUzEre::CallSite site) const
{
    const char* word = isEnd ? "End" : "Begin";
    const char* serialNumber = m_fetcher->serialNumber().c_str();
    const bool namesBoth = camera && isEnd && m_row.number == CInternalCamera::typeCLCaptureCard;
    if (const CameraPtr behind = namesBoth ? cameraBehindCard(camera) : nullptr) {
        QX_LOG_AT(site, DUzEre::priorityInfo, "End. Capture card SerialNumber=[%s].Camera SerialNumber=[%s]",
                  serialNumber, behind->getSerialNumber().c_str());
    } else if (camera) {
        QX_LOG_AT(site, DUzEre::priorityInfo, "%s. SerialNumber=[%s]", word, serialNumber);
    } else {
        QX_LOG_AT(site, DUzEre::priorityInfo, "%s.", word);
    }
}

bool CInternalStreamSource::Impl::createStream()
{
    if (const StreamPtr stream = lockStream(); stream && !stream->isClosed())
        return true;
    const CameraPtr camera = m_camera.lock();
    if (!camera) {
        QX_LOG_ERROR("cameralSptr is not exist");
        return false;
    }
    const auto connection = camera->impl().holdConnection();
    const std::lock_guard lock(m_grabMutex);
    return static_cast<bool>(openStream(camera));
}

Memory::TSharedPtr<CTLStreamWrap> CInternalStreamSource::Impl::openStream(const CameraPtr& camera)
{
    // A closed stream may outlive its channel for as long as a fetch or a release holds it.
    if (StreamPtr stream = lockStream(); stream && !stream->isClosed())
        return stream;

    Memory::TWeakPtr<CTLStreamWrap> opened;
    CStreamSourceManager::getInstance()->getTLStream(camera, opened, m_channelId);
    StreamPtr stream = opened.lock();
    if (!stream) {
        QX_LOG_ERROR("Get TLStream fail.");
        return {};
    }
    applySettings(*stream);

    const std::lock_guard lock(m_streamMutex);
    m_tlStream = opened;
    return stream;
}

bool CInternalStreamSource::Impl::startGrabbingImpl(uint64_t imageLimit, EGrabStrategy strategy)
{
    const CameraPtr camera = m_camera.lock();
    logBoundary(camera, false);
    endClosedGrab(true);
    std::unique_lock<std::recursive_mutex> connection;
    if (camera)
        connection = camera->impl().holdConnection();
    const std::lock_guard lock(m_grabMutex);
    if (m_abandoned)
        return false;
    const StreamPtr stream = camera && !m_pool ? openStream(camera) : nullptr;
    // All sources of a channel share its stream, and a second start would take it from the running grab.
    CTLStreamWrap::Claim claim = stream ? stream->claim() : nullptr;
    if (m_pool || (stream && !claim)) {
        QX_LOG_ERROR("stream is already grabing");
        return false;
    }
    if (stream)
        applySettings(*stream);
    // From before the payload is read until the grab ends, the frames' geometry is what it was then.
    std::vector<std::shared_ptr<void>> holds = stream ? holdGeometry(camera) : decltype(holds){};
    if (!createBuffer(camera, stream)) {
        QX_LOG_ERROR("create buffer failed.");
        return false;
    }
    m_claim = std::move(claim);
    m_geometryHolds = std::move(holds);
    // This grab sets the camera anew, and its end puts it back.
    m_restoreOwed = false;

    prepareCamera(camera);
    if (imageLimit != 0)
        strategy = grabStrategyLimited;
    if (!excuteStart(camera, *stream, strategy) || !startDelivery(imageLimit, strategy)) {
        QX_LOG_ERROR("excute start failed");
        endGrab(camera, true);
        return false;
    }
    logBoundary(camera, true);
    return true;
}

/// A camera that is gone has no stream either; both are told as the payload size is asked for.
bool CInternalStreamSource::Impl::createBuffer(const CameraPtr& camera, const StreamPtr& stream)
{
    m_format = camera ? getPayloadFormat(camera, m_row, stream.get()) : PayloadFormat{};
    if (!camera)
        QX_LOG_ERROR("cameralSptr is NULL");
    if (m_format.payloadSize == 0) {
        QX_LOG_ERROR("invalid pay load size");
        return false;
    }
    QX_LOG_TRACE("PayloadSize:%u", m_format.payloadSize);

    uint32_t recommended = 0;
    stream->getRecommendBufferCount(recommended);
    m_realBufferCount = std::min(m_bufferCount.value_or(DefaultBufferCount), recommended);
    if (m_realBufferCount == 0) {
        QX_LOG_ERROR("realSize: %u, realCount: %u.", m_format.payloadSize, m_realBufferCount);
        return false;
    }

    const auto compression = getCompression(camera, m_row, m_format);
    if (!compression)
        return false;
    stream->setImageCompressInfo(*compression);

    m_pool = CBufferPool::create(*camera, stream, m_realBufferCount, m_format.payloadSize);
    if (!m_pool) {
        QX_LOG_ERROR("create buffer pool failed");
        return false;
    }
    stream->setPayLoadSize(m_format.payloadSize);
    return true;
}

void CInternalStreamSource::Impl::prepareCamera(const CameraPtr& camera)
{
    if (isGigEAreaScan())
        m_triggerNotification.checkTriggerEventSetting(camera);
    if (!setStreamParamsLocked(camera, true))
        QX_LOG_WARN("lock paramter failed");
    QX_LOG_INFO("bufferCount=[%u], realCount=[%u], bufferSize=[%u], SerialNumber=[%s]",
                m_bufferCount.value_or(DefaultBufferCount), m_realBufferCount, m_format.payloadSize,
                m_fetcher->serialNumber().c_str());
    m_counterLog.deviceFeaturesShow(camera, m_row, m_lineScan, CCounterLog::Moment::Start);
}

bool CInternalStreamSource::Impl::excuteStart(const CameraPtr& camera, CTLStreamWrap& stream, EGrabStrategy strategy)
{
    if (isGigEAreaScan() && !m_interPacketTimeout)
        stream.setInterPacketTimeout(AreaScanInterPacketTimeout);
    if (!stream.acquisitionStart(strategy)) {
        QX_LOG_ERROR("TL Stream acquisitionStart failed");
        return false;
    }
    if (controlsAcquisition(camera) && !excuteCommandToCamera(camera, "AcquisitionStart")) {
        QX_LOG_ERROR("start excute failed");
        return false;
    }
    return true;
}

bool CInternalStreamSource::Impl::startDelivery(uint64_t imageLimit, EGrabStrategy strategy)
{
    m_fetcher->open(m_pool, m_format, imageLimit);
    m_asynThread = m_delivery->start(strategy);
    return m_asynThread != nullptr;
}

bool CInternalStreamSource::Impl::stopGrabbingImpl()
{
    const CameraPtr camera = m_camera.lock();
    logBoundary(camera, false);

    bool stopped = true;
    CFrameDelivery::Thread thread;
    {
        const std::lock_guard lock(m_grabMutex);
        if (!m_pool) {
            QX_LOG_INFO("the stream has already stopped grabbing");
        } else if (!camera && !m_abandoned) {
            // No frame is fetched any more, but the grab stays: the camera's end has closed its stream, and the next
            // start or the source's end frees its buffers.
            QX_LOG_ERROR("cameralSptr is NULL");
            m_delivery->stop();
            m_fetcher->close();
            stopped = false;
        } else {
            if (!camera)
                QX_LOG_ERROR("cameralSptr is NULL");
            stopped = endGrab(camera);
        }
        thread = std::move(m_asynThread);
    }
    m_delivery->waitForCallbacks();
    if (thread && stopped)
        logBoundary(camera, true);
    return stopped;
}

void CInternalStreamSource::Impl::endClosedGrab(bool evenDisconnected)
{
    CFrameDelivery::Thread thread;
    {
        const std::lock_guard lock(m_grabMutex);
        if (!m_pool || !m_pool->isStreamClosed())
            return;
        // A query opens no channel and does not reach the camera, which may be connecting or disconnecting beside it.
        if (!m_cameraRestored && !evenDisconnected)
            return;
        endGrab(nullptr);
        thread = std::move(m_asynThread);
    }
    m_delivery->waitForCallbacks();
}

void CInternalStreamSource::Impl::restoreAfterConnect(const CameraPtr& camera)
{
    if (m_camera.lock().get() != camera.get())
        return;
    const std::lock_guard lock(m_grabMutex);
    const bool closedGrab = m_pool && !m_cameraRestored && m_pool->isStreamClosed();
    if (!closedGrab && !m_restoreOwed)
        return;
    // No grab can have started on the new connection yet, so nothing here undoes one.
    QX_LOG_INFO("the stream was closed under the grab, SerialNumber=[%s]", m_fetcher->serialNumber().c_str());
    stopCamera(camera, false);
    restoreCamera(camera);
    m_restoreOwed = false;
    m_cameraRestored = m_pool != nullptr;
}

void CInternalStreamSource::Impl::abandon()
{
    m_abandoned = true;
    bool grabbing = false;
    {
        const std::lock_guard lock(m_grabMutex);
        grabbing = m_pool != nullptr;
    }
    if (grabbing)
        stopGrabbingImpl();
    else
        m_delivery->waitForCallbacks();
}

/// Ends the grab whatever fails. False when the camera or its stream was gone. A camera opened again may run a new grab
/// by now, so the end of one whose stream was closed under it leaves the camera to the connect.
bool CInternalStreamSource::Impl::endGrab(const CameraPtr& camera, bool undoing)
{
    const bool closed = m_pool->isStreamClosed();
    const CameraPtr reached = closed ? nullptr : camera;
    m_restoreOwed = m_restoreOwed || (closed && !m_cameraRestored);
    m_cameraRestored = false;

    m_delivery->stop();
    m_fetcher->close();
    const bool stopFailed = !stopCamera(reached, undoing);
    const bool hadStream = std::exchange(m_pool, nullptr)->stopStream(undoing);
    m_fetcher->waitForFetches();
    // When stopping for good, as at exit, one unanswered command is enough to take the camera for lost.
    if (reached)
        restoreCamera(reached, m_abandoned && stopFailed, undoing);
    m_claim.reset();
    m_geometryHolds.clear();
    return camera && hadStream;
}

bool CInternalStreamSource::Impl::stopCamera(const CameraPtr& camera, bool undoing)
{
    if (!camera || !camera->isConnected(true) || !controlsAcquisition(camera) ||
        excuteCommandToCamera(camera, "AcquisitionStop"))
        return true;
    QX_LOG_WARN("%s", undoing ? "stop acquisition failed maybe device offline."
                              : "stop acquisition failed maybe device offline ");
    return false;
}

void CInternalStreamSource::Impl::restoreCamera(const CameraPtr& camera, bool presumedLost, bool undoing)
{
    // Each request to a lost camera would run into its time-out. The lock, though, usually lives on the host.
    const bool reachable = !presumedLost && camera->isConnected(true);
    // A start that is undone has no grab whose counters could be shown.
    if (reachable && !undoing)
        m_counterLog.deviceFeaturesShow(camera, m_row, m_lineScan, CCounterLog::Moment::Stop);
    if (!setStreamParamsLocked(camera, false))
        QX_LOG_WARN("unLock parameter failed maybe device offline");
    if (reachable)
        m_triggerNotification.recoverTriggerEventNotifySetting(camera);
}

bool CInternalStreamSource::Impl::isGrabbing()
{
    endClosedGrab(false);
    const std::lock_guard lock(m_grabMutex);
    return m_pool && !m_pool->isStreamClosed();
}

bool CInternalStreamSource::Impl::getFrame(CFrame& frame, uint32_t timeoutMs)
{
    const auto result = m_delivery->getFrame(frame, timeoutMs);
    // Applications call this in a loop, which must not take a whole core while the camera is lost.
    if (result == CFrameFetcher::Result::NotOpened)
        Infra::CThread::sleep(1);
    return result == CFrameFetcher::Result::Frame;
}

bool CInternalStreamSource::Impl::setBufferCount(uint32_t count)
{
    endClosedGrab(false);
    const std::lock_guard lock(m_grabMutex);
    if (m_pool && !m_pool->isStreamClosed())
        return QX_FAIL(CoreError::Grabbing, "the camera is grabbing");
    const StreamPtr stream = requireCamera() ? requireStream(DUzEre::priorityError) : nullptr;
    count = std::max(count, m_row.minBufferCount);
    if (!stream || !stream->setBufferCount(count))
        return false;
    const std::lock_guard settings(m_streamMutex);
    m_bufferCount = count;
    return true;
}

bool CInternalStreamSource::Impl::setInterPacketTimeout(uint32_t timeout)
{
    const std::lock_guard lock(m_grabMutex);
    const StreamPtr stream = requireStream(DUzEre::priorityError);
    if (!stream || !stream->setInterPacketTimeout(timeout))
        return false;
    const std::lock_guard settings(m_streamMutex);
    m_interPacketTimeout = timeout;
    return true;
}

uint32_t CInternalStreamSource::Impl::getLostFrameCountImpl()
{
    const std::lock_guard lock(m_grabMutex);
    uint32_t count = 0;
    if (const StreamPtr stream = lockStream())
        stream->getLostFrameCount(count);
    else
        QX_LOG_ERROR("TL Stream is no longer exists");
    return count;
}

bool CInternalStreamSource::Impl::getStatisticsInfo(StreamStatisticsInfo& info)
{
    const StreamPtr stream = requireStream(DUzEre::priorityTrace);
    if (!stream || !requireCamera())
        return false;
    info = {.cameraType = m_row.number};
    const std::lock_guard lock(m_grabMutex);
    return stream->getStatisticsInfo(info);
}

bool CInternalStreamSource::Impl::resetStatisticsInfo()
{
    const StreamPtr stream = requireStream(DUzEre::priorityTrace);
    const std::lock_guard lock(m_grabMutex);
    return stream && stream->resetStatisticsInfo();
}

} // namespace Korva::GenICam
