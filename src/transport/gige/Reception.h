#pragma once

#include "transport/contract/TLFrameBuffer.h"
#include "transport/gev/Reassembler.h"

namespace Korva::KRGenTL {

/// One way for a stream's packets to become frames: through its socket, or through the filter driver.
/// start() and stop() are never called at the same time; all else may be called from any thread at any time.
class Reception {
public:
    using Statistics = Reassembler::Statistics;

    struct Settings {
        Reassembler::Settings stream;
        bool monitor = false;
        SImageCompressInfo compress;
    };

    enum class Limit { interPacketTimeout, singleResendPackets, lostPackets, retries };

    virtual ~Reception() = default;

    virtual bool start(const Settings& settings) = 0;
    /// Ends every fetch and drops the queued buffers, which are not touched again.
    virtual void stop() = 0;

    /// False when `capacity` buffers are waiting to be filled already.
    virtual bool queueBuffer(const TLFrameBufferPtr& frame, size_t capacity) = 0;
    virtual void dropBuffers() = 0;
    virtual bool getNextBuffer(TLFrameBufferPtr& frame, std::chrono::milliseconds timeout) = 0;
    virtual bool clearFrameBuffer() = 0;

    virtual bool setLimit(Limit limit, uint32_t value) = 0;
    virtual std::optional<Statistics> statistics() = 0;
    virtual bool resetStatistics() = 0;
};

/// How the log names a limit and the call that sets it.
struct LimitNames {
    const char* call;
    const char* value;
};

constexpr LimitNames namesOf(Reception::Limit limit)
{
    constexpr LimitNames names[] = {{"setStreamControlInfo", "interPacketTimeout"},
                                    {"setSingleResendMaxPacketNum", "m_MaxResendPacketNum"},
                                    {"setMaxLostPacketNum", "m_MaxLostPacketNum"},
                                    {"setResendRequestRetryByPacket", "m_MaxRetryTimes"}};
    return names[static_cast<size_t>(limit)];
}

} // namespace Korva::KRGenTL
