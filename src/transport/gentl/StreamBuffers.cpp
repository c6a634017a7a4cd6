#include "transport/gentl/StreamBuffers.h"

#include "log/Log.h"

#include <algorithm>
#include <cinttypes>
#include <new>

namespace Korva::KRGenTL {

using namespace GenTL;

StreamBuffers::~StreamBuffers() = default;

std::shared_ptr<StreamBuffer> StreamBuffers::announceOne(DS_HANDLE stream, uint64_t size, GC_ERROR& result)
{
    auto buffer = std::make_shared<StreamBuffer>();
    buffer->size = size;
    // The stream's own handle is each buffer's user pointer, so that an event names both.
    if (!m_producerMemory) {
        buffer->memory.reset(size == 0 ? nullptr : new (std::nothrow) uint8_t[size]);
        if (buffer->memory == nullptr) {
            result = GC_ERR_OUT_OF_MEMORY;
            QX_LOG_ERROR("no memory for a buffer of %" PRIu64 " bytes", size);
            return nullptr;
        }
        result = m_producer.DSAnnounceBuffer(stream, buffer->memory.get(), size, stream, &buffer->handle);
        QX_LOG_TRACE("DSAnnounceBuffer:[%d]", result);
        // Only a refusal of the first buffer of a valid size says that the producer takes no memory of its caller.
        if (result == GC_ERR_SUCCESS || !m_announced.empty() || size == 0)
            return result == GC_ERR_SUCCESS ? buffer : nullptr;
        // A producer that takes no memory of its caller allocates its own, for this start and the next.
        QX_LOG_INFO("DSAnnounceBuffer refused, eRet:[%d]: the producer allocates the buffers", result);
        m_producerMemory = true;
        buffer->memory.reset();
    }
    result = m_producer.DSAllocAndAnnounceBuffer(stream, size, stream, &buffer->handle);
    QX_LOG_TRACE("DSAllocAndAnnounceBuffer:[%d]", result);
    return result == GC_ERR_SUCCESS ? buffer : nullptr;
}

void StreamBuffers::revokeAll(DS_HANDLE stream)
{
    for (const std::shared_ptr<StreamBuffer>& buffer : m_announced) {
        buffer->announced = false;
        if (const GC_ERROR result = m_producer.DSRevokeBuffer(stream, buffer->handle, nullptr, nullptr);
            result != GC_ERR_SUCCESS) {
            QX_LOG_ERROR("DSRevokeBuffer failed. eRet:[%d]", result);
            if (buffer->memory)
                m_stranded.push_back(buffer);
        }
    }
    m_announced.clear();
}

bool StreamBuffers::announce(DS_HANDLE stream, uint32_t count, uint64_t size)
{
    const std::lock_guard lock(m_mutex);
    if (m_stream != stream) {
        m_announced.clear(); // of a data stream that has closed, with its buffers
        m_producerMemory = false;
    }
    m_stream = stream;
    revokeAll(stream);
    for (uint32_t index = 0; index < count; ++index) {
        GC_ERROR result = GC_ERR_SUCCESS;
        std::shared_ptr<StreamBuffer> buffer = announceOne(stream, size, result);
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
        QX_LOG_TRACE("DSQueueBuffer:[%d]", result);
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
    if (const GC_ERROR result = m_producer.DSFlushQueue(stream, ACQ_QUEUE_ALL_DISCARD); result != GC_ERR_SUCCESS)
        QX_LOG_ERROR("DSFlushQueue failed. eRet:[%d]", result);
    revokeAll(stream);
}

void StreamBuffers::close()
{
    const std::lock_guard lock(m_mutex);
    if (m_stream != nullptr)
        revokeAll(m_stream);
    m_stream = nullptr;
}

std::shared_ptr<StreamBuffer> StreamBuffers::find(BUFFER_HANDLE buffer) const
{
    const std::lock_guard lock(m_mutex);
    const auto found = std::ranges::find_if(m_announced, [&](const auto& entry) { return entry->handle == buffer; });
    return found == m_announced.end() ? nullptr : *found;
}

bool StreamBuffers::producerMemory() const
{
    const std::lock_guard lock(m_mutex);
    return m_producerMemory;
}

uint8_t* StreamBuffers::baseOf(const StreamBuffer& buffer) const
{
    if (buffer.memory)
        return buffer.memory.get();
    const std::lock_guard lock(m_mutex);
    if (m_stream == nullptr || !buffer.announced)
        return nullptr;
    void* base = nullptr;
    size_t size = sizeof base;
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    if (m_producer.DSGetBufferInfo(m_stream, buffer.handle, BUFFER_INFO_BASE, &type, &base, &size) != GC_ERR_SUCCESS ||
        size != sizeof base)
        return nullptr;
    return static_cast<uint8_t*>(base);
}

void StreamBuffers::queue(const std::shared_ptr<StreamBuffer>& buffer)
{
    const std::lock_guard lock(m_mutex);
    if (m_stream != nullptr && buffer && buffer->announced)
        m_producer.DSQueueBuffer(m_stream, buffer->handle);
}

void StreamBuffers::queue(BUFFER_HANDLE buffer)
{
    const std::lock_guard lock(m_mutex);
    if (m_stream == nullptr)
        return;
    if (std::ranges::any_of(m_announced, [&](const auto& entry) { return entry->handle == buffer; }))
        m_producer.DSQueueBuffer(m_stream, buffer);
}

size_t StreamBuffers::announcedCount() const
{
    const std::lock_guard lock(m_mutex);
    return m_announced.size();
}

} // namespace Korva::KRGenTL
