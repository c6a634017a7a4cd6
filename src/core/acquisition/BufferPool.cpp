/*
 * Supplies a stream with the frame buffers of one grab and withdraws them when the grab ends.
 * create() allocates and queues them, queueBuffer() hands a used one back, and stopStream() closes
 * the pool for good before it stops the stream. m_mutex orders a returning buffer against the
 * closing: it is either queued before the stop or turned away. The stream is held weakly, so both
 * calls lock it first and cope with its being gone.
 */
#include "core/acquisition/BufferPool.h"

#include "core/camera/CameraImpl.h"
#include "core/registry/Technology.h"
#include "log/Log.h"
#include "qxsdk/component/Component.h"

#include <algorithm>

namespace Korva::GenICam {
namespace {

KRGenTL::TLFrameBufferPtr makeBuffer(CInternalCamera& camera, CTLStreamWrap& stream, uint32_t size)
{
    auto buffer = Component::getComponentInstance<KRGenTL::ITLFrameBuffer>(
        camera.impl().getTLInterface(), Component::ClassID(getInterfaceTypeName(camera.getType())), "");
    if (!buffer) {
        QX_LOG_ERROR("m_frameBufferPtr is NULL");
        return {};
    }
    stream.syncImageProcessInfo(buffer);
    if (!buffer->allocDataMem(size)) {
        QX_LOG_ERROR("alloc data memory failed");
        return {};
    }
    return buffer;
}

} // namespace

std::shared_ptr<CBufferPool> CBufferPool::create(CInternalCamera& camera,
                                                 const Memory::TSharedPtr<CTLStreamWrap>& stream, uint32_t count,
                                                 uint32_t size)
{
    std::vector<KRGenTL::TLFrameBufferPtr> buffers;
    while (buffers.size() < count) {
        if (!buffers.emplace_back(makeBuffer(camera, *stream, size)))
            return nullptr;
    }
    // Queued only once the whole set exists, so a failed allocation leaves nothing on the stream
    // to undo.
    for (const auto& buffer : buffers) {
        if (!stream->queueBuffer(buffer)) {
            QX_LOG_ERROR("queue TL buffer failed");
            stream->acquisitionStop(); // makes it drop those that it took
            return nullptr;
        }
    }
    return std::make_shared<CBufferPool>(stream, std::move(buffers));
}

CBufferPool::CBufferPool(const Memory::TSharedPtr<CTLStreamWrap>& stream,
                         std::vector<KRGenTL::TLFrameBufferPtr> buffers)
    : m_stream(stream), m_buffers(std::move(buffers))
{}

void CBufferPool::queueBuffer(const KRGenTL::TLFrameBufferPtr& buffer)
{
    // Taken before the mutex and so released after it: should this be the last reference, the
    // stream is destroyed with the mutex free.
    const auto stream = lockStream();
    const std::lock_guard lock(m_mutex);
    if (m_closed) {
        QX_LOG_INFO("the stream has already stopped grabbing");
    } else if (!buffer) {
        return;
    } else if (!stream) {
        QX_LOG_ERROR("TL Stream is no longer exists");
    } else if (std::ranges::find(m_buffers, buffer) == m_buffers.end()) {
        if (m_buffers.empty())
            QX_LOG_WARN("queueBuffer m_frameMap size = 0");
        else
            QX_LOG_ERROR("queue buffer failed");
    } else {
        // A stream refuses one that it holds already or has no room for: the buffer stays in the pool, which frees it.
        stream->queueBuffer(buffer);
    }
}

bool CBufferPool::stopStream(bool undoing)
{
    const auto stream = lockStream();
    {
        // First, so that no buffer of this grab can slip into the next.
        const std::lock_guard lock(m_mutex);
        m_closed = true;
    }
    if (!stream)
        QX_LOG_ERROR("TL Stream is no longer exists");
    else if (!stream->acquisitionStop())
        QX_LOG_ERROR("%s", undoing ? "TL stop acquistion failed." : "TL stop acquistion failed");
    // Cleared outside the lock: m_closed is set by now, and queueBuffer() checks it before it
    // looks at this list.
    m_buffers.clear();
    // Tells only whether the stream still existed; a refused stop is logged and still gives true.
    return static_cast<bool>(stream);
}

} // namespace Korva::GenICam
