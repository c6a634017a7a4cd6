#pragma once

#include "transport/gentl/GenTL.h"
#include "transport/gentl/ProducerEntries.h"

#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace Korva::KRGenTL {

/// The bytes of one buffer of a card's stream. They are the library's, so that a frame that holds them can be read
/// after the SDK has closed the data stream that they were announced to.
class CXPBufferMemory {
public:
    /// Empty (data() null) when the memory cannot be had.
    explicit CXPBufferMemory(size_t size);
    ~CXPBufferMemory();
    CXPBufferMemory(const CXPBufferMemory&) = delete;
    CXPBufferMemory& operator=(const CXPBufferMemory&) = delete;

    uint8_t* data() const { return m_data; }
    size_t size() const { return m_size; }

private:
    uint8_t* m_data = nullptr;
    size_t m_size = 0;
};

/// What a delivered frame holds: its bytes, and the SDK's buffer to give back, null when it holds none.
struct CXPLease {
    std::shared_ptr<const CXPBufferMemory> memory;
    GenTL::BUFFER_HANDLE buffer = nullptr;
};

/// The buffers that a card's stream has announced on its data stream, and which of them a frame holds now.
///
/// Each buffer is memory of the library's own, announced with DSAnnounceBuffer. An SDK that refuses memory of ours
/// gets buffers of its own, and each frame is then copied out of its buffer, which goes back to the SDK at once: in
/// either way no frame reads the SDK's memory once the SDK has been told to close or free it.
///
/// Shared by the stream and its frames, which may outlive it. It is closed with the data stream; from then on the
/// frames that come back reach the SDK no more.
class CXPBuffers {
public:
    explicit CXPBuffers(const ProducerEntries& sdk) : m_sdk(sdk) {}

    /// Revokes the buffers of the last start that no frame holds, and marks the others to be revoked when they come
    /// back. Then announces `count` new buffers of `size` bytes and queues them. False, with none announced, when the
    /// SDK refuses one.
    bool announce(GenTL::DS_HANDLE stream, uint32_t count, uint64_t size);
    /// After a start that the SDK refused: takes the buffers off its queue and revokes those that no frame holds.
    void withdraw(GenTL::DS_HANDLE stream);

    /// The lease of a delivered buffer, of `filled` bytes at `base`, that a frame now takes. A buffer of the SDK's is
    /// copied and queued again. Empty for a buffer that this stream did not announce, for more bytes than it was
    /// announced with, and when memory is short.
    std::optional<CXPLease> handOut(GenTL::BUFFER_HANDLE buffer, const uint8_t* base, size_t filled);

    /// Queues a buffer again (a frame gave it back), or revokes one of an earlier start.
    void queue(GenTL::BUFFER_HANDLE buffer);
    /// A frame that lets its buffer go without giving it back: it stays announced and unqueued until the next start.
    void release(GenTL::BUFFER_HANDLE buffer);

    /// Before the data stream closes: revokes every buffer that no frame holds, and reaches the SDK no more. The
    /// frames that hold buffers keep their bytes; the SDK forgets those buffers with the data stream.
    void close();

    size_t announcedCount() const;
    /// Whether the buffers are the SDK's, which refused memory of ours.
    bool copiesFrames() const;

private:
    struct Announced {
        GenTL::BUFFER_HANDLE handle = nullptr;
        uint64_t size = 0;
        std::shared_ptr<const CXPBufferMemory> memory; ///< null for a buffer of the SDK's
        bool handedOut = false;
    };

    GenTL::GC_ERROR announceOne(GenTL::DS_HANDLE stream, uint64_t size, Announced& made);
    void revokeAll(GenTL::DS_HANDLE stream);
    Announced* find(GenTL::BUFFER_HANDLE buffer);
    void revoke(GenTL::DS_HANDLE stream, GenTL::BUFFER_HANDLE buffer);

    const ProducerEntries& m_sdk;

    mutable std::mutex m_mutex; ///< held across the SDK's calls on the buffers, which are short
    GenTL::DS_HANDLE m_stream = nullptr;
    bool m_sdkMemory = false;
    std::vector<Announced> m_announced;
    std::set<GenTL::BUFFER_HANDLE> m_retired; ///< of an earlier start, still held by a frame
};

} // namespace Korva::KRGenTL
