#pragma once

#include "core/camera/TLStreamWrap.h"
#include "qxsdk/memory/SharedPtr.h"

#include <memory>
#include <mutex>
#include <vector>

namespace Korva::GenICam {

class CInternalCamera;

/// The frame buffers of one grab. A buffer's memory is freed with its last reference, so neither a stream that still
/// fills it nor a frame that outlives the grab can lose it.
class CBufferPool {
public:
    /// Makes the buffers and queues them on the stream: all of them, or none and null.
    static std::shared_ptr<CBufferPool> create(CInternalCamera& camera, const Memory::TSharedPtr<CTLStreamWrap>& stream,
                                               uint32_t count, uint32_t size);

    CBufferPool(const Memory::TSharedPtr<CTLStreamWrap>& stream, std::vector<KRGenTL::TLFrameBufferPtr> buffers);

    /// Empty once the camera has been closed.
    Memory::TSharedPtr<CTLStreamWrap> lockStream() const { return m_stream.lock(); }
    /// Whether the camera's disconnection has closed the stream under the grab, which is then over.
    bool isStreamClosed() const
    {
        const auto stream = lockStream();
        return !stream || stream->isClosed();
    }

    /// Gives a buffer of this pool back to the stream, unless the grab is over; one of no pool is told and kept.
    void queueBuffer(const KRGenTL::TLFrameBufferPtr& buffer);
    /// Ends the grab: stops the stream and lets go of the buffers. False when the stream is gone. `undoing` a start
    /// that failed, the refused stop is told with a full stop.
    bool stopStream(bool undoing = false);

private:
    const Memory::TWeakPtr<CTLStreamWrap> m_stream;
    std::vector<KRGenTL::TLFrameBufferPtr> m_buffers;

    std::mutex m_mutex;
    bool m_closed = false;
};

/// Keeps a filled buffer from its stream, and gives it back when destroyed.
class CBufferLease {
public:
    CBufferLease() = default;
    CBufferLease(std::shared_ptr<CBufferPool> pool, KRGenTL::TLFrameBufferPtr buffer)
        : m_pool(std::move(pool)), m_buffer(std::move(buffer))
    {}
    CBufferLease(CBufferLease&&) = default;

    ~CBufferLease()
    {
        if (m_pool)
            m_pool->queueBuffer(m_buffer);
    }

private:
    std::shared_ptr<CBufferPool> m_pool;
    KRGenTL::TLFrameBufferPtr m_buffer;
};

} // namespace Korva::GenICam
