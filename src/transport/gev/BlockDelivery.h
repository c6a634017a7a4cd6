#pragma once

#include "transport/gev/GevFrameBuffer.h"

#include <deque>
#include <mutex>

namespace Korva::KRGenTL {

/// A block that a driver has reassembled, in the driver's memory.
struct DriverBlock {
    Bytes leaderPacket;
    MutableBytes payload;
    Bytes trailerPacket;
    uint32_t receiveTime = 0;
    uint32_t resendPacketCount = 0;
    /// Dropping the last copy gives the block back to the driver.
    std::shared_ptr<void> loan;
};

/// Turns compressed payloads into images. It is called by one thread at a time.
class IPayloadDecoder {
public:
    virtual ~IPayloadDecoder() = default;

    /// `frame` has its frame information, whose size is that of `payload`. Decodes into the frame's own memory, sets
    /// the decoded size, and finds the chunks if there are any. False, after logging why, when there is no image.
    virtual bool decode(CGevFrameBuffer& frame, MutableBytes payload) = 0;
};

/// Hands out a driver's blocks in the frame buffers that were queued, without copying unless they must be decoded.
/// Any thread may call it. Lock order: the fill lock, then the queue lock.
class BlockDelivery {
public:
    enum class Outcome {
        delivered,
        incomplete, ///< shorter than its leader or trailer says
        oversized,  ///< uncompressed, and larger than the payload that the stream was set up for
        failed,     ///< there is no frame buffer for it, or it cannot be decoded
    };

    struct Result {
        Outcome outcome = Outcome::failed;
        SGigEFrameInfo info;
    };

    enum class Queued { refused, fresh, released };

    /// Every block goes through the decoder, if there is one.
    void start(std::unique_ptr<IPayloadDecoder> decoder);
    /// Drops the decoder and the queued frame buffers, after waiting for one that is being filled.
    void stop();

    /// Drops the queued frame buffers, after waiting for one that is being filled; the decoder stays.
    void clearQueue();

    /// `released`: the frame buffer held a block, which has gone back to the driver.
    Queued queueBuffer(const TLFrameBufferPtr& frame, size_t capacity);
    size_t queuedCount() const;

    /// Only a block that is delivered is kept, by `frame`. An uncompressed one may hold at most `largestPayload` bytes.
    Result deliver(const DriverBlock& block, TLFrameBufferPtr& frame, uint32_t largestPayload = UINT32_MAX);

private:
    bool fill(CGevFrameBuffer& frame, const DriverBlock& block, const SGigEFrameInfo& info);

    std::mutex m_fillMutex;    ///< guards the decoder; held while the head of the queue is being filled
    bool m_compressed = false; ///< outlasts the decoder, so that a late block is not taken for an image
    std::unique_ptr<IPayloadDecoder> m_decoder;

    mutable std::mutex m_queueMutex;
    std::deque<TLFrameBufferPtr> m_queue;
};

} // namespace Korva::KRGenTL
