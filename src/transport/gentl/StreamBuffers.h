#pragma once

#include "transport/gentl/GenTL.h"
#include "transport/gentl/ProducerEntries.h"

#include <memory>
#include <mutex>
#include <vector>

namespace Korva::KRGenTL {

/// One buffer of a data stream. Its memory is the library's, so that a frame which holds it stays readable after the
/// producer has let go of it; only a copy made for a producer that keeps its own memory has no handle.
struct StreamBuffer {
    GenTL::BUFFER_HANDLE handle = nullptr;
    std::unique_ptr<uint8_t[]> memory;
    uint64_t size = 0;
    /// Announced to the producer now; guarded by the mutex of the buffers that announced it.
    bool announced = false;
};

/// The buffers that a data stream has announced. The library allocates them and announces them with DSAnnounceBuffer;
/// a producer that refuses memory of its caller allocates its own, and the stream then gives each frame a copy.
///
/// Shared by the stream and its frames, which may outlive it. A buffer that a frame holds is revoked with the others,
/// at the next start or the close; the frame keeps its memory, and gives nothing back from then on. It speaks to the
/// producer whose entries it is given, which outlive it.
class StreamBuffers {
public:
    explicit StreamBuffers(const ProducerEntries& producer) : m_producer(producer) {}
    ~StreamBuffers();

    StreamBuffers(const StreamBuffers&) = delete;
    StreamBuffers& operator=(const StreamBuffers&) = delete;

    /// Revokes the buffers of the last start, then announces `count` new buffers of `size` bytes and queues them.
    /// False, with none announced, when the producer refuses one.
    bool announce(GenTL::DS_HANDLE stream, uint32_t count, uint64_t size);
    /// After a start that the producer refused: takes the buffers off its queue and revokes them.
    void withdraw(GenTL::DS_HANDLE stream);
    /// Revokes them all, before the data stream closes.
    void close();

    /// The buffer of that handle, announced now; null for one that this stream did not announce.
    std::shared_ptr<StreamBuffer> find(GenTL::BUFFER_HANDLE buffer) const;
    /// Whether the producer keeps the memory of the buffers, so that a frame must be copied out of its buffer.
    bool producerMemory() const;
    /// The address of the memory of a buffer; for the producer's own memory, as the producer tells it now.
    uint8_t* baseOf(const StreamBuffer& buffer) const;

    /// Queues a buffer again, unless it was revoked since it was delivered.
    void queue(const std::shared_ptr<StreamBuffer>& buffer);
    /// The same for a buffer known by its handle only (one that was not delivered).
    void queue(GenTL::BUFFER_HANDLE buffer);

    size_t announcedCount() const;

private:
    std::shared_ptr<StreamBuffer> announceOne(GenTL::DS_HANDLE stream, uint64_t size, GenTL::GC_ERROR& result);
    void revokeAll(GenTL::DS_HANDLE stream);

    const ProducerEntries& m_producer;

    mutable std::mutex m_mutex; ///< held across the producer calls on the buffers, which are short
    GenTL::DS_HANDLE m_stream = nullptr;
    bool m_producerMemory = false; ///< the producer refused the library's memory
    std::vector<std::shared_ptr<StreamBuffer>> m_announced;
    /// Memory that the producer would not give back: it stays until the buffers end, as the producer may still use it.
    std::vector<std::shared_ptr<StreamBuffer>> m_stranded;
};

} // namespace Korva::KRGenTL
