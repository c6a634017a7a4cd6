/*
 * Memory for a card's stream is announced to the SDK, queued, lent to frames and taken back here,
 * with one mutex over each of those steps. announce() fills m_announced, handOut() marks an entry
 * of the library's own memory as held, and queue() or release() clears the mark. When a new start
 * or a withdrawal empties the list, handles still held move to m_retired and are revoked as they
 * come back. While m_stream is null, handOut() gives nothing and returned handles are ignored.
 */
#include "transport/coaxpress/CXPBuffers.h"

#include "log/Log.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace Korva::KRGenTL {

using namespace GenTL;

namespace {

/// A cache line: what a card's DMA engine needs at least.
constexpr size_t Alignment = 64;

} // namespace

CXPBufferMemory::CXPBufferMemory(size_t size)
{
    // The upper bound keeps the rounding below from wrapping round to a small number.
    if (size == 0 || size > SIZE_MAX - Alignment)
        return;
    // aligned_alloc wants a multiple of the alignment, so 100 bytes become (100 + 63) / 64 * 64 =
    // 128, while m_size keeps the 100 asked for.
    m_data = static_cast<uint8_t*>(std::aligned_alloc(Alignment, (size + Alignment - 1) / Alignment * Alignment));
    m_size = m_data ? size : 0;
}

CXPBufferMemory::~CXPBufferMemory()
{
    std::free(m_data);
}

void CXPBuffers::revoke(DS_HANDLE stream, BUFFER_HANDLE buffer)
{
    if (const GC_ERROR result = m_sdk.DSRevokeBuffer(stream, buffer, nullptr, nullptr); result != GC_ERR_SUCCESS)
        QX_LOG_INFO("DSRevokeBuffer is failed. eRet=[%d]", result);
}

CXPBuffers::Announced* CXPBuffers::find(BUFFER_HANDLE buffer)
{
    // The pointer leads into the vector, so it holds only under m_mutex and until the next
    // push_back or clear.
    const auto found = std::ranges::find(m_announced, buffer, &Announced::handle);
    return found == m_announced.end() ? nullptr : &*found;
}

// The caller holds m_mutex. Dropping an entry does not free memory that a frame's lease still
// shares.
void CXPBuffers::revokeAll(DS_HANDLE stream)
{
    for (const Announced& buffer : m_announced) {
        if (buffer.handedOut)
            m_retired.insert(buffer.handle);
        else
            revoke(stream, buffer.handle);
    }
    m_announced.clear();
}

GC_ERROR CXPBuffers::announceOne(DS_HANDLE stream, uint64_t size, Announced& made)
{
    // The stream's own handle is each buffer's user pointer, so that an event names both.
    if (!m_sdkMemory && !m_sdk.DSAnnounceBuffer)
        m_sdkMemory = true;
    if (!m_sdkMemory) {
        auto memory = std::make_shared<CXPBufferMemory>(size);
        if (!memory->data())
            return GC_ERR_OUT_OF_MEMORY;
        const GC_ERROR result = m_sdk.DSAnnounceBuffer(stream, memory->data(), size, stream, &made.handle);
        QX_LOG_TRACE("DSAnnounceBuffer:[%d]", result);
        if (result == GC_ERR_SUCCESS) {
            made.memory = std::move(memory);
            return result;
        }
        // An SDK that takes no memory of ours, as it may need its own for the card, is told so by its first refusal.
        if (!m_announced.empty())
            return result;
        // An empty list means the first buffer of this start. Refused there, the stream turns to
        // the SDK's buffers for good; refused at a later one, the start fails, so one list never
        // mixes the two kinds.
        QX_LOG_WARN("DSAnnounceBuffer failed. eRet:[%d]; frames are copied out of the SDK's own buffers", result);
        m_sdkMemory = true;
    }
    const GC_ERROR result = m_sdk.DSAllocAndAnnounceBuffer(stream, size, stream, &made.handle);
    QX_LOG_TRACE("DSAllocAndAnnounceBuffer:[%d]", result);
    return result;
}

bool CXPBuffers::announce(DS_HANDLE stream, uint32_t count, uint64_t size)
{
    const std::lock_guard lock(m_mutex);
    // Those of a data stream closed since went with it.
    if (m_stream != nullptr && m_stream != stream) {
        m_announced.clear();
        m_retired.clear();
    }
    m_stream = stream;
    revokeAll(stream);
    for (uint32_t index = 0; index < count; ++index) {
        Announced made{.size = size};
        GC_ERROR result = announceOne(stream, size, made);
        if (result != GC_ERR_SUCCESS) {
            QX_LOG_ERROR("DSAllocAndAnnounceBuffer [%u] failed. eRet:[%d]", index, result);
            // Those queued already must leave the queue before they can be revoked.
            m_sdk.DSFlushQueue(stream, ACQ_QUEUE_ALL_DISCARD);
            // m_stream stays set, so that frames of an earlier start can still bring back their
            // retired buffers.
            revokeAll(stream);
            return false;
        }
        // Listed before it is queued, so that a failed DSQueueBuffer revokes this one along with
        // the rest.
        m_announced.push_back(std::move(made));
        result = m_sdk.DSQueueBuffer(stream, m_announced.back().handle);
        QX_LOG_TRACE("DSQueueBuffer:[%d]", index);
        if (result != GC_ERR_SUCCESS) {
            QX_LOG_ERROR("DSQueueBuffer failed, %u eRet:[%d]", index, result);
            m_sdk.DSFlushQueue(stream, ACQ_QUEUE_ALL_DISCARD);
            revokeAll(stream);
            return false;
        }
    }
    return true;
}

void CXPBuffers::withdraw(DS_HANDLE stream)
{
    const std::lock_guard lock(m_mutex);
    if (const GC_ERROR result = m_sdk.DSFlushQueue(stream, ACQ_QUEUE_ALL_DISCARD); result != GC_ERR_SUCCESS)
        QX_LOG_ERROR("DSFlushQueue failed. eRet:[%d]", result);
    revokeAll(stream);
}

std::optional<CXPLease> CXPBuffers::handOut(BUFFER_HANDLE buffer, const uint8_t* base, size_t filled)
{
    const std::lock_guard lock(m_mutex);
    Announced* announced = m_stream ? find(buffer) : nullptr;
    if (!announced || filled > announced->size)
        return std::nullopt;
    if (announced->memory) {
        announced->handedOut = true;
        return CXPLease{announced->memory, buffer};
    }
    auto copy = std::make_shared<CXPBufferMemory>(filled);
    if (!copy->data())
        return std::nullopt;
    std::memcpy(copy->data(), base, filled);
    // Queued only after the copy, since the SDK may write to the buffer again from here on.
    if (const GC_ERROR result = m_sdk.DSQueueBuffer(m_stream, buffer); result != GC_ERR_SUCCESS)
        QX_LOG_ERROR("DSQueueBuffer failed. eRet:[%d]", result);
    return CXPLease{std::move(copy), nullptr};
}

void CXPBuffers::queue(BUFFER_HANDLE buffer)
{
    const std::lock_guard lock(m_mutex);
    if (m_stream == nullptr)
        return;
    if (Announced* announced = find(buffer)) {
        announced->handedOut = false;
        if (const GC_ERROR result = m_sdk.DSQueueBuffer(m_stream, buffer); result != GC_ERR_SUCCESS)
            QX_LOG_ERROR("DSQueueBuffer failed. eRet:[%d]", result);
    } else if (m_retired.erase(buffer) != 0) {
        // The handle has left m_retired by now, so a second return of it finds nothing and is
        // ignored.
        revoke(m_stream, buffer);
    }
}

void CXPBuffers::release(BUFFER_HANDLE buffer)
{
    const std::lock_guard lock(m_mutex);
    if (m_stream == nullptr)
        return;
    if (Announced* announced = find(buffer))
        announced->handedOut = false;
    else if (m_retired.erase(buffer) != 0)
        revoke(m_stream, buffer);
}

void CXPBuffers::close()
{
    const std::lock_guard lock(m_mutex);
    if (m_stream != nullptr) {
        m_sdk.DSFlushQueue(m_stream, ACQ_QUEUE_ALL_DISCARD);
        for (const Announced& buffer : m_announced) {
            if (!buffer.handedOut)
                revoke(m_stream, buffer.handle);
        }
    }
    m_stream = nullptr;
    m_announced.clear();
    m_retired.clear();
}

size_t CXPBuffers::announcedCount() const
{
    const std::lock_guard lock(m_mutex);
    return m_announced.size();
}

bool CXPBuffers::copiesFrames() const
{
    const std::lock_guard lock(m_mutex);
    // False until announceOne() has turned to the SDK's memory; close() does not reset it.
    return m_sdkMemory;
}

} // namespace Korva::KRGenTL
