#pragma once

#include "transport/gentl/GenTL.h"
#include "transport/gentl/ProducerEntries.h"

#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace Korva::KRGenTL {

/// One buffer of a data stream, or a frame's own copy of one. Memory of the library's stays readable for as long as a
/// frame holds it, whatever the producer has done with the buffer since.
struct StreamBuffer {
    struct Free {
        void operator()(uint8_t* block) const { std::free(block); }
    };

    /// Null for a copy, which goes back to no producer.
    GenTL::BUFFER_HANDLE handle = nullptr;
    /// Null for a buffer of the producer's own, which the producer may free once it is revoked or its stream closes.
    std::unique_ptr<uint8_t[], Free> memory;
    uint64_t size = 0;
    /// Announced to the producer now; guarded by the mutex of the buffers that announced it.
    bool announced = false;

    /// `size` bytes of the library's, aligned for a card's DMA engine; false when they cannot be had.
    bool allocate(uint64_t bytes);
};

/// What a delivered frame holds: the bytes that it shows, in a buffer that goes back to the producer or in a copy.
using BufferLease = std::shared_ptr<const StreamBuffer>;

/// The buffers that a data stream has announced. The library allocates them and announces them with DSAnnounceBuffer;
/// a producer that refuses memory of its caller allocates its own, and each frame is then copied out of its buffer,
/// which goes back to the producer at once. Either way no frame reads the producer's memory once the producer has
/// been told to free it.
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
    /// Before the data stream closes: stops it, takes the buffers off its queue, revokes them all, and reaches the
    /// producer no more.
    void close();

    /// The size of a buffer that this stream has announced now; empty for any other.
    std::optional<uint64_t> sizeOf(GenTL::BUFFER_HANDLE buffer) const;
    /// What a frame delivered in the buffer, `filled` bytes of it, holds from now on. A buffer of the producer's is
    /// copied, from `base` or from where the producer says that it lies, and queued again. Null, with the buffer left
    /// to the caller, for a buffer that this stream did not announce, for more bytes than it holds, for a buffer of the
    /// producer's whose address is not known, and when memory is short.
    BufferLease handOut(GenTL::BUFFER_HANDLE buffer, uint64_t filled, const uint8_t* base = nullptr);

    /// Queues the buffer of a lease again, unless it was revoked since it was handed out or is a copy.
    void queue(const BufferLease& lease);
    /// The same for a buffer known by its handle only (one that was not handed out).
    void queue(GenTL::BUFFER_HANDLE buffer);

    size_t announcedCount() const;
    /// Whether the producer keeps the memory of the buffers, so that each frame is copied out of its buffer.
    bool producerMemory() const;

private:
    std::shared_ptr<StreamBuffer> announceOne(GenTL::DS_HANDLE stream, uint64_t size, uint32_t index,
                                              GenTL::GC_ERROR& result);
    void revokeAll(GenTL::DS_HANDLE stream);
    void flush(GenTL::DS_HANDLE stream);
    void requeue(GenTL::BUFFER_HANDLE buffer);
    StreamBuffer* find(GenTL::BUFFER_HANDLE buffer) const;
    const uint8_t* baseOf(const StreamBuffer& buffer) const;

    const ProducerEntries& m_producer;

    mutable std::mutex m_mutex; ///< held across the producer calls on the buffers, which are short
    GenTL::DS_HANDLE m_stream = nullptr;
    bool m_producerMemory = false; ///< the producer refused the library's memory
    std::vector<std::shared_ptr<StreamBuffer>> m_announced;
    /// Memory that the producer would not give back: it stays until the buffers end, as the producer may still use it.
    std::vector<std::shared_ptr<StreamBuffer>> m_stranded;
};

} // namespace Korva::KRGenTL
