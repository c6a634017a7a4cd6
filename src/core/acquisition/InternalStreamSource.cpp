#include "core/acquisition/InternalStreamSource.h"

#include "core/acquisition/StreamSourceImpl.h"
#include "core/events/ExCallbackList.h"
#include "foundation/utils/NeverDestroyed.h"

namespace Korva::GenICam {
namespace {

using ExCallbacks = TExCallbackList<CFrame, const void*>;

/// The sources of the process, for stopAll().
class LiveSources {
public:
    using Source = Memory::TWeakPtr<CInternalStreamSource::Impl>;

    static LiveSources& instance()
    {
        static NeverDestroyed<LiveSources> sources;
        return *sources;
    }

    void add(const Source& source)
    {
        const std::lock_guard lock(m_mutex);
        std::erase_if(m_sources, [](const Source& listed) { return listed.expired(); });
        m_sources.push_back(source);
    }

    std::vector<Source> all()
    {
        const std::lock_guard lock(m_mutex);
        return m_sources;
    }

private:
    std::mutex m_mutex;
    std::vector<Source> m_sources;
};

} // namespace

CInternalStreamSource::CInternalStreamSource(const CameraPtr& camera, uint16_t channelId)
    : m_impl(Memory::makeShared<Impl>(camera, channelId))
{
    LiveSources::instance().add(m_impl);
}

CInternalStreamSource::~CInternalStreamSource()
{
    m_impl->abandon();
}

void CInternalStreamSource::stopAll()
{
    for (const auto& listed : LiveSources::instance().all()) {
        if (const auto source = listed.lock())
            source->abandon();
    }
}

void CInternalStreamSource::restoreAfterConnect(const Memory::TSharedPtr<CInternalCamera>& camera)
{
    for (const auto& listed : LiveSources::instance().all()) {
        if (const auto source = listed.lock())
            source->restoreAfterConnect(camera);
    }
}

bool CInternalStreamSource::startGrabbing(uint64_t maxImagesGrabbed, EGrabStrategy strategy)
{
    return m_impl->startGrabbingImpl(maxImagesGrabbed, strategy);
}

bool CInternalStreamSource::stopGrabbing()
{
    return m_impl->stopGrabbingImpl();
}

bool CInternalStreamSource::isGrabbing()
{
    return m_impl->isGrabbing();
}

bool CInternalStreamSource::createStream()
{
    return m_impl->createStream();
}

bool CInternalStreamSource::getFrame(CFrame& frame, uint32_t timeoutMs) const
{
    return m_impl->getFrame(frame, timeoutMs);
}

bool CInternalStreamSource::clearFrameBuffer()
{
    const auto stream = m_impl->requireStream(DUzEre::priorityTrace);
    if (!stream || !stream->clearFrameBuffer())
        return false;
    m_impl->callbacks().dropSpareFrame();
    return true;
}

bool CInternalStreamSource::attachGrabbing(Proc proc)
{
    return m_impl->callbacks().attachGrabbing(proc);
}

bool CInternalStreamSource::detachGrabbing(Proc proc)
{
    return m_impl->callbacks().detachGrabbing(proc);
}

bool CInternalStreamSource::attachGrabbingEx(ProcEx proc, const void* pUser)
{
    return ExCallbacks::instance().attach(m_impl, proc, pUser,
                                          [this](const Proc& bridge) { return attachGrabbing(bridge); });
}

bool CInternalStreamSource::detachGrabbingEx(ProcEx proc, const void* pUser)
{
    return ExCallbacks::instance().detach(
        proc, pUser, [this](const Proc& bridge) { return detachGrabbing(bridge); }, "detachGrabbing fail.");
}

bool CInternalStreamSource::setBufferCount(uint32_t count)
{
    return m_impl->setBufferCount(count);
}

bool CInternalStreamSource::setInterPacketTimeout(uint32_t timeout)
{
    return m_impl->setInterPacketTimeout(timeout);
}

bool CInternalStreamSource::setSingleResendMaxPacketNum(uint32_t count)
{
    const auto stream = m_impl->requireStream(DUzEre::priorityError);
    return stream && stream->setSingleResendMaxPacketNum(count);
}

bool CInternalStreamSource::setMaxLostPacketNum(uint32_t count)
{
    const auto stream = m_impl->requireStream(DUzEre::priorityError);
    return stream && stream->setMaxLostPacketNum(count);
}

bool CInternalStreamSource::setMaxResendRequestRetryByPacket(uint32_t count)
{
    const auto stream = m_impl->requireStream(DUzEre::priorityError);
    return stream && stream->setMaxResendRequestRetryByPacket(count);
}

bool CInternalStreamSource::setUrbTransfer(uint32_t size, uint32_t count)
{
    const auto stream = m_impl->requireStream(DUzEre::priorityTrace);
    return stream && stream->setUrbTransfer(size, count);
}

uint32_t CInternalStreamSource::getLostFrameCount() const
{
    return m_impl->getLostFrameCountImpl();
}

bool CInternalStreamSource::getStatisticsInfo(StreamStatisticsInfo& info)
{
    return m_impl->getStatisticsInfo(info);
}

bool CInternalStreamSource::resetStatisticsInfo()
{
    return m_impl->resetStatisticsInfo();
}

} // namespace Korva::GenICam
