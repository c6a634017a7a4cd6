/*
 * Follows the buffers of a data stream from announcing and queueing to delivery in a frame, and on
 * to queueing again or revoking. Three parallel vectors describe the current start; m_retired
 * keeps the handles of earlier starts that frames still held when the next one began. The public
 * methods take m_mutex, which is not recursive, so the private helpers take no lock and count on
 * it being held.
 */
#include "transport/gentl/GenTLBuffers.h"

#include "log/Log.h"

#include <algorithm>

namespace Korva::KRGenTL {

using namespace GenTL;

uint8_t* GenTLBuffers::baseOf(DS_HANDLE stream, BUFFER_HANDLE buffer) const
{
    void* base = nullptr;
    // Offers room for one pointer, 8 bytes on a 64-bit host; an answer of another size is not
    // taken for an address.
    size_t size = sizeof base;
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    if (m_producer.DSGetBufferInfo(stream, buffer, BUFFER_INFO_BASE, &type, &base, &size) != GC_ERR_SUCCESS ||
        size != sizeof base)
        return nullptr;
    return static_cast<uint8_t*>(base);
}

void GenTLBuffers::revoke(DS_HANDLE stream, BUFFER_HANDLE buffer)
{
    if (const GC_ERROR result = m_producer.DSRevokeBuffer(stream, buffer, nullptr, nullptr); result != GC_ERR_SUCCESS)
        QX_LOG_ERROR("DSRevokeBuffer failed. eRet:[%d]", result);
}

// The position serves m_announced, m_bases and m_handedOut alike, and is good only while the lock
// is held.
std::optional<size_t> GenTLBuffers::indexOf(BUFFER_HANDLE buffer) const
{
    const auto found = std::ranges::find(m_announced, buffer);
    return found == m_announced.end() ? std::nullopt : std::optional(size_t(found - m_announced.begin()));
}

void GenTLBuffers::clearAnnounced()
{
    m_announced.clear();
    m_bases.clear();
    m_handedOut.clear();
}

void GenTLBuffers::revokeAll(DS_HANDLE stream)
{
    // With three buffers announced and the second in a frame, the first and third are revoked now
    // and the second moves to m_retired.
    for (size_t index = 0; index < m_announced.size(); ++index) {
        if (m_handedOut[index])
            m_retired.insert(m_announced[index]);
        else
            revoke(stream, m_announced[index]);
    }
    clearAnnounced();
}

bool GenTLBuffers::announce(DS_HANDLE stream, uint32_t count, uint64_t size)
{
    const std::lock_guard lock(m_mutex);
    if (m_stream != nullptr && m_stream != stream) {
        // Handles of another data stream mean nothing to this one, so they are forgotten rather
        // than revoked.
        clearAnnounced();
        m_retired.clear();
    }
    m_stream = stream;
    revokeAll(stream);
    for (uint32_t index = 0; index < count; ++index) {
        BUFFER_HANDLE buffer = nullptr;
        // The stream's own handle is each buffer's user pointer, so that an event names both.
        GC_ERROR result = m_producer.DSAllocAndAnnounceBuffer(stream, size, stream, &buffer);
        QX_LOG_TRACE("DSAllocAndAnnounceBuffer:[%d]", result);
        if (result != GC_ERR_SUCCESS) {
            QX_LOG_ERROR("DSAllocAndAnnounceBuffer [%u] failed. eRet:[%d]", index, result);
            // Those queued already must leave the queue before they can be revoked.
            m_producer.DSFlushQueue(stream, ACQ_QUEUE_ALL_DISCARD);
            // The lock has kept handOut() from marking any new buffer, so all of them are revoked
            // here.
            revokeAll(stream);
            return false;
        }
        // Entered before it is queued, so that revokeAll() also covers a buffer whose queueing
        // fails.
        m_announced.push_back(buffer);
        m_bases.push_back(baseOf(stream, buffer));
        m_handedOut.push_back(false);
        result = m_producer.DSQueueBuffer(stream, buffer);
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

void GenTLBuffers::withdraw(DS_HANDLE stream)
{
    const std::lock_guard lock(m_mutex);
    if (const GC_ERROR result = m_producer.DSFlushQueue(stream, ACQ_QUEUE_ALL_DISCARD); result != GC_ERR_SUCCESS)
        QX_LOG_ERROR("DSFlushQueue failed. eRet:[%d]", result);
    revokeAll(stream);
}

std::optional<uint8_t*> GenTLBuffers::handOut(BUFFER_HANDLE buffer)
{
    const std::lock_guard lock(m_mutex);
    const std::optional<size_t> index = indexOf(buffer);
    if (!index)
        return std::nullopt;
    m_handedOut[*index] = true;
    return m_bases[*index];
}

void GenTLBuffers::queue(BUFFER_HANDLE buffer)
{
    const std::lock_guard lock(m_mutex);
    if (m_stream == nullptr)
        return;
    // A buffer of the current start goes round again, a retired one is revoked, and an unknown
    // handle is ignored. Erasing from m_retired first means that a retired buffer is revoked once,
    // even if it is given back twice.
    if (const std::optional<size_t> index = indexOf(buffer)) {
        m_handedOut[*index] = false;
        m_producer.DSQueueBuffer(m_stream, buffer);
    } else if (m_retired.erase(buffer) != 0) {
        revoke(m_stream, buffer);
    }
}

void GenTLBuffers::release(BUFFER_HANDLE buffer)
{
    const std::lock_guard lock(m_mutex);
    if (const std::optional<size_t> index = indexOf(buffer))
        m_handedOut[*index] = false;
    else if (m_stream != nullptr && m_retired.erase(buffer) != 0)
        revoke(m_stream, buffer);
}

void GenTLBuffers::close()
{
    const std::lock_guard lock(m_mutex);
    if (m_stream != nullptr) {
        // The producer frees those that frames still hold when it closes the data stream.
        for (size_t index = 0; index < m_announced.size(); ++index) {
            if (!m_handedOut[index])
                revoke(m_stream, m_announced[index]);
        }
    }
    // From here on queue() and release() make no producer call, so late frames can still call
    // them.
    m_stream = nullptr;
    clearAnnounced();
    m_retired.clear();
}

size_t GenTLBuffers::announcedCount() const
{
    const std::lock_guard lock(m_mutex);
    return m_announced.size();
}

} // namespace Korva::KRGenTL
