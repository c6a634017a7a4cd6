#include "transport/gentl/StreamBuffers.h"

#include "log/Log.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>

namespace Korva::KRGenTL {

using namespace GenTL;

namespace {

/// A cache line: what a card's DMA engine needs at least.
constexpr uint64_t Alignment = 64;

} // namespace

bool StreamBuffer::allocate(uint64_t bytes)
{
    memory.reset();
    size = 0;
    if (bytes > SIZE_MAX - Alignment)
        return false;
    // One byte at least, so that an empty frame still has an address.
    const uint64_t rounded = (std::max<uint64_t>(bytes, 1) + Alignment - 1) / Alignment * Alignment;
    memory.reset(static_cast<uint8_t*>(std::aligned_alloc(Alignment, rounded)));
    if (memory == nullptr)
        return false;
    size = bytes;
    return true;
}

StreamBuffers::~StreamBuffers() = default;

std::shared_ptr<StreamBuffer> StreamBuffers::announceOne(DS_HANDLE stream, uint64_t size, uint32_t index,
                                                         GC_ERROR& result)
{
    auto buffer = std::make_shared<StreamBuffer>();
    // The stream's own handle is each buffer's user pointer, so that an event names both.
    if (!m_producerMemory && !m_producer.DSAnnounceBuffer)
        m_producerMemory = true;
    if (!m_producerMemory) {
        if (size == 0 || !buffer->allocate(size)) {
            result = GC_ERR_OUT_OF_MEMORY;
            QX_LOG_ERROR("no memory for a buffer of %" PRIu64 " bytes", size);
            return nullptr;
        }
        result = m_producer.DSAnnounceBuffer(stream, buffer->memory.get(), size, stream, &buffer->handle);
        QX_LOG_TRACE("DSAnnounceBuffer:[%u]", index);
        // Only a refusal of the first buffer says that the producer takes no memory of its caller.
        if (result == GC_ERR_SUCCESS || !m_announced.empty())
            return result == GC_ERR_SUCCESS ? buffer : nullptr;
        // It allocates its own, for this start and the next.
        QX_LOG_INFO("DSAnnounceBuffer refused, eRet:[%d]: the producer allocates the buffers", result);
        m_producerMemory = true;
        buffer->memory.reset();
    }
    buffer->size = size;
    result = m_producer.DSAllocAndAnnounceBuffer(stream, size, stream, &buffer->handle);
    QX_LOG_TRACE("DSAllocAndAnnounceBuffer:[%u]", index);
    return result == GC_ERR_SUCCESS ? buffer : nullptr;
}

void StreamBuffers::revokeAll(DS_HANDLE stream)
{
    for (const std::shared_ptr<StreamBuffer>& buffer : m_announced) {
        buffer->announced = false;
        if (const GC_ERROR result = m_producer.DSRevokeBuffer(stream, buffer->handle, nullptr, nullptr);
            result != GC_ERR_SUCCESS) {
            QX_LOG_INFO("DSRevokeBuffer is failed. eRet=[%d]", result);
            if (buffer->memory)
                m_stranded.push_back(buffer);
        }
    }
    m_announced.clear();
}

void StreamBuffers::flush(DS_HANDLE stream)
{
    if (const GC_ERROR result = m_producer.DSFlushQueue(stream, ACQ_QUEUE_ALL_DISCARD); result != GC_ERR_SUCCESS)
        QX_LOG_ERROR("DSFlushQueue failed. eRet:[%d]", result);
}

bool StreamBuffers::announce(DS_HANDLE stream, uint32_t count, uint64_t size)
{
    const std::lock_guard lock(m_mutex);
    if (m_stream != stream) {
        // Those of a data stream that has closed went with it.
        for (const std::shared_ptr<StreamBuffer>& buffer : m_announced)
            buffer->announced = false;
        m_announced.clear();
        m_producerMemory = false;
    }
    m_stream = stream;
    revokeAll(stream);
    for (uint32_t index = 0; index < count; ++index) {
        GC_ERROR result = GC_ERR_SUCCESS;
        std::shared_ptr<StreamBuffer> buffer = announceOne(stream, size, index, result);
        if (buffer == nullptr) {
            QX_LOG_ERROR("DSAllocAndAnnounceBuffer [%u] failed. eRet:[%d]", index, result);
            // Those queued already must leave the queue before they can be revoked.
            m_producer.DSFlushQueue(stream, ACQ_QUEUE_ALL_DISCARD);
            revokeAll(stream);
            return false;
        }
        buffer->announced = true;
        m_announced.push_back(buffer);
        result = m_producer.DSQueueBuffer(stream, buffer->handle);
        QX_LOG_TRACE("DSQueueBuffer:[%u]", index);
        if (result != GC_ERR_SUCCESS) {
            QX_LOG_ERROR("DSQueueBuffer failed, %u eRet:[%d]", index, result);
            m_producer.DSFlushQueue(stream, ACQ_QUEUE_ALL_DISCARD);
            revokeAll(stream);
            return false;
        }
    }
    return true;
}

void StreamBuffers::withdraw(DS_HANDLE stream)
{
    const std::lock_guard lock(m_mutex);
    flush(stream);
    revokeAll(stream);
}

void StreamBuffers::close()
{
    const std::lock_guard lock(m_mutex);
    if (m_stream != nullptr) {
        // The producer may be filling a buffer, which it neither flushes nor lets revoke: once stopped, it is done
        // with it. Stopping a stream that does not run is refused, and does no harm.
        if (const GC_ERROR result = m_producer.DSStopAcquisition
                                        ? m_producer.DSStopAcquisition(m_stream, ACQ_STOP_FLAGS_KILL)
                                        : GC_ERR_NOT_IMPLEMENTED;
            result != GC_ERR_SUCCESS)
            QX_LOG_TRACE("DSStopAcquisition before the buffers are revoked: eRet=[%d]", result);
        // A buffer still queued cannot be revoked.
        flush(m_stream);
        revokeAll(m_stream);
    }
    m_stream = nullptr;
}

StreamBuffer* StreamBuffers::find(BUFFER_HANDLE buffer) const
{
    const auto found = std::ranges::find(m_announced, buffer, &StreamBuffer::handle);
    return found == m_announced.end() ? nullptr : found->get();
}

std::optional<uint64_t> StreamBuffers::sizeOf(BUFFER_HANDLE buffer) const
{
    const std::lock_guard lock(m_mutex);
    const StreamBuffer* announced = find(buffer);
    return announced ? std::optional(announced->size) : std::nullopt;
}

const uint8_t* StreamBuffers::baseOf(const StreamBuffer& buffer) const
{
    void* base = nullptr;
    size_t size = sizeof base;
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    if (m_producer.DSGetBufferInfo(m_stream, buffer.handle, BUFFER_INFO_BASE, &type, &base, &size) != GC_ERR_SUCCESS ||
        size != sizeof base)
        return nullptr;
    return static_cast<const uint8_t*>(base);
}

BufferLease StreamBuffers::handOut(BUFFER_HANDLE buffer, uint64_t filled, const uint8_t* base)
{
    const std::lock_guard lock(m_mutex);
    const auto found = std::ranges::find(m_announced, buffer, &StreamBuffer::handle);
    if (m_stream == nullptr || found == m_announced.end() || filled > (*found)->size)
        return nullptr;
    if ((*found)->memory)
        return *found;
    // The producer's memory is its own to free: the frame takes a copy, and the buffer goes back at once.
    if (base == nullptr)
        base = baseOf(**found);
    auto copy = std::make_shared<StreamBuffer>();
    if (base == nullptr || !copy->allocate(filled))
        return nullptr;
    std::memcpy(copy->memory.get(), base, filled);
    requeue(buffer);
    return copy;
}

void StreamBuffers::requeue(BUFFER_HANDLE buffer)
{
    if (const GC_ERROR result = m_producer.DSQueueBuffer(m_stream, buffer); result != GC_ERR_SUCCESS)
        QX_LOG_ERROR("DSQueueBuffer failed. eRet:[%d]", result);
}

void StreamBuffers::queue(const BufferLease& lease)
{
    const std::lock_guard lock(m_mutex);
    if (m_stream != nullptr && lease && lease->announced)
        requeue(lease->handle);
}

void StreamBuffers::queue(BUFFER_HANDLE buffer)
{
    const std::lock_guard lock(m_mutex);
    if (m_stream != nullptr && find(buffer) != nullptr)
        requeue(buffer);
}

size_t StreamBuffers::announcedCount() const
{
    const std::lock_guard lock(m_mutex);
    return m_announced.size();
}

bool StreamBuffers::producerMemory() const
{
    const std::lock_guard lock(m_mutex);
    return m_producerMemory;
}

} // namespace Korva::KRGenTL
