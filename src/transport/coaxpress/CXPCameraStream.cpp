/*
 * Answers the stream contract without moving frames: starting, stopping and queuing succeed at
 * once, asking for a frame fails at once, and only the ring's slots are really managed, under the
 * mutex.
 */
#include "transport/coaxpress/CXPCameraStream.h"
#include "transport/coaxpress/CXPRing.h"

#include <algorithm>

namespace Korva::KRGenTL {

namespace {

constexpr size_t InitialSlots = 4;

} // namespace

CXPCameraStream::CXPCameraStream(uint16_t channel)
    : TComponent("CXPCameraVisionStream"), m_channel(channel), m_frameQueue(InitialSlots)
{}

bool CXPCameraStream::acquisitionStart(uint32_t)
{
    return true;
}

bool CXPCameraStream::acquisitionStop()
{
    return true;
}

bool CXPCameraStream::setPayLoadSize(uint32_t bytes)
{
    m_payloadSize = bytes;
    return true;
}

bool CXPCameraStream::getRecommendBufferCount(uint32_t& count)
{
    // Besides giving the count, this call empties the ring, so it is not a plain query.
    count = CXPMaximumBuffers;
    const std::lock_guard lock(m_mutex);
    m_frameQueue.clear();
    return true;
}

bool CXPCameraStream::queueBuffer(const TLFrameBufferPtr&)
{
    return true;
}

bool CXPCameraStream::getNextBuffer(TLFrameBufferPtr&, uint32_t)
{
    // Returns without waiting for the time-out, so a caller that polls in a loop must pace itself.
    return false;
}

bool CXPCameraStream::getLostFrameCount(uint32_t&)
{
    return false;
}

bool CXPCameraStream::setBufferCount(uint32_t count)
{
    const std::lock_guard lock(m_mutex);
    // Resized under the lock, because slots may read the capacity from another thread.
    growRing(m_frameQueue, count);
    return true;
}

size_t CXPCameraStream::slots() const
{
    const std::lock_guard lock(m_mutex);
    return m_frameQueue.capacity();
}

bool CXPCameraStream::getStatisticsInfo(GenICam::StreamStatisticsInfo&)
{
    return true;
}

bool CXPCameraStream::resetStatisticsInfo()
{
    return true;
}

bool CXPCameraStream::clearFrameBuffer()
{
    return true;
}

} // namespace Korva::KRGenTL
