#pragma once

#include "transport/gentl/GenTL.h"
#include "transport/gentl/ProducerEntries.h"

#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace Korva::KRGenTL {

/// The buffers that a data stream has announced, and which of them a frame holds now. A buffer that a frame holds is
/// revoked only once the frame lets it go, as the application may still read it.
///
/// Shared by the stream and its frames, which may outlive it; once the data stream is closed the frames give nothing
/// back. It speaks to the producer whose entries it is given, which outlive it.
class GenTLBuffers {
public:
    explicit GenTLBuffers(const ProducerEntries& producer) : m_producer(producer) {}

    /// Revokes the buffers of the last start that no frame holds, and marks the others to be revoked when they come
    /// back. Then announces `count` new buffers of `size` bytes and queues them. False, with none announced, when the
    /// producer refuses one.
    bool announce(GenTL::DS_HANDLE stream, uint32_t count, uint64_t size);

    /// Takes note that a frame holds the buffer, and gives the address of its memory, null when the producer did not
    /// say it when the buffer was announced. Empty for a buffer that this stream did not announce.
    std::optional<uint8_t*> handOut(GenTL::BUFFER_HANDLE buffer);
    /// After a start that the producer refused: takes the buffers off its queue and revokes those that no frame holds;
    /// the others are revoked when they come back.
    void withdraw(GenTL::DS_HANDLE stream);

    /// Queues a buffer again (a frame gave it back, or it was not delivered), or revokes one of an earlier start.
    void queue(GenTL::BUFFER_HANDLE buffer);
    /// A frame that lets its buffer go without giving it back: it stays announced and unqueued until the next start.
    void release(GenTL::BUFFER_HANDLE buffer);

    /// Revokes all that it can, and gives nothing back from then on. The producer frees the rest when it closes the
    /// data stream.
    void close();

    size_t announcedCount() const;

private:
    void revokeAll(GenTL::DS_HANDLE stream);
    /// The position among the announced buffers, or empty.
    std::optional<size_t> indexOf(GenTL::BUFFER_HANDLE buffer) const;
    void clearAnnounced();
    uint8_t* baseOf(GenTL::DS_HANDLE stream, GenTL::BUFFER_HANDLE buffer) const;
    void revoke(GenTL::DS_HANDLE stream, GenTL::BUFFER_HANDLE buffer);

    const ProducerEntries& m_producer;

    mutable std::mutex m_mutex; ///< held across the producer calls on the buffers, which are short
    GenTL::DS_HANDLE m_stream = nullptr;
    std::vector<GenTL::BUFFER_HANDLE> m_announced;
    std::vector<uint8_t*> m_bases;            ///< of each announced buffer, which does not move
    std::vector<bool> m_handedOut;            ///< of each announced buffer: a frame holds it
    std::set<GenTL::BUFFER_HANDLE> m_retired; ///< of an earlier start, still held by a frame
};

} // namespace Korva::KRGenTL
