#include "core/acquisition/FrameFetcher.h"

#include "core/Errors.h"
#include "core/acquisition/AcquisitionCommands.h"
#include "core/acquisition/FrameDump.h"
#include "core/acquisition/FrameMetadataReader.h"
#include "qxsdk/infra/Time.h"

namespace Korva::GenICam {

CFrameFetcher::CFrameFetcher(const CameraPtr& camera)
    : m_camera(camera), m_serialNumber(camera ? camera->getSerialNumber().str() : "")
{}

void CFrameFetcher::open(std::shared_ptr<CBufferPool> pool, const PayloadFormat& format, uint64_t imageLimit)
{
    m_pool = std::move(pool);
    m_format = format;
    m_cameraStopped = false;
    m_errorLogBudget = ErrorLogBudget;
    m_gate.open(imageLimit);
}

CFrameFetcher::Result CFrameFetcher::getFrameFromProtocolStack(CFrame& frame, uint32_t timeoutMs)
{
    const CameraPtr camera = m_camera.lock();
    if (!camera) {
        QX_LOG(failurePriority(), "cameralSptr is NULL");
        return Result::NoFrame;
    }
    if (!camera->isConnected(true)) {
        reportFailure({}, failurePriority(), CoreError::NotOpened, "the camera has not been opened");
        return Result::NotOpened;
    }

    CFetchGate::Pass pass(m_gate, timeoutMs);
    switch (pass.admission()) {
    case CFetchGate::Admission::Closed:
        reportFailure({}, failurePriority(), CoreError::NotGrabbing, "the camera is not grabbing");
        return Result::NoFrame;
    case CFetchGate::Admission::LimitReached: stopCameraOnce(camera); return Result::LimitReached;
    case CFetchGate::Admission::TimedOut: return Result::NoFrame;
    case CFetchGate::Admission::Granted: break;
    }
    if (!takeFrame(camera, frame, timeoutMs))
        return Result::NoFrame;
    pass.countFrame();
    return Result::Frame;
}

bool CFrameFetcher::takeFrame(const CameraPtr& camera, CFrame& frame, uint32_t timeoutMs)
{
    const auto stream = m_pool->lockStream();
    if (!stream)
        return reportFailure({}, failurePriority(), CoreError::Offline, "camera offline");

    // Only the trace line wants the time, and a clock read is dear on some machines.
    const uint64_t began = DUzEre::isTraceEnabled() ? Infra::CTime::getCurrentMicroSecond() : 0;
    KRGenTL::TLFrameBufferPtr buffer;
    if (!stream->getNextBuffer(buffer, timeoutMs) || !buffer)
        return false;
    // The lease takes the stream's reference over; another would cost a release for every frame.
    KRGenTL::ITLFrameBuffer& filled = *buffer;
    CBufferLease lease(m_pool, std::move(buffer));

    uint8_t* image = nullptr;
    filled.getImageBuffer(image);
    if (!image) {
        QX_LOG_ERROR("dataPtr is NULL");
        return false;
    }
    FrameMetadata metadata = readFrameMetadata(filled, camera, m_format);
    QX_LOG_TRACE("GetFrame SerialNumber=[%s], BlockID=[%" PRIu64 "], width=[%u], height=[%u], imageSize=[%u], "
                 "pixelFormat=[%u], Elapsed-time=[%" PRIu64 "]us, recvFrameTime[%u]us, resendPacketCount[%u],  "
                 "timestamp=[%" PRIu64 "]",
                 m_serialNumber.c_str(), metadata.blockId, metadata.width, metadata.height, metadata.imageSize,
                 metadata.pixelFormat, Infra::CTime::getCurrentMicroSecond() - began, metadata.recvFrameTime,
                 metadata.resendPacketCount, metadata.timeStamp);

    frame = makeFrame(image, {std::move(metadata), std::move(lease)});
    if (DUzEre::isTraceEnabled())
        dumpFrame(camera, frame);
    return true;
}

void CFrameFetcher::stopCameraOnce(const CameraPtr& camera)
{
    if (m_cameraStopped.exchange(true) || !technology(camera->getType()).sendsAcquisitionCommands)
        return;
    if (!excuteCommandToCamera(camera, "AcquisitionStop")) {
        QX_LOG_ERROR("stop acquisition failed. maybe device offline ");
        m_cameraStopped = false;
    }
}

int CFrameFetcher::failurePriority()
{
    return m_errorLogBudget > 0 && m_errorLogBudget-- > 0 ? DUzEre::priorityError : DUzEre::priorityTrace;
}

} // namespace Korva::GenICam
