#pragma once

#include "transport/common/Component.h"
#include "transport/common/FrameRing.h"
#include "transport/contract/TLStream.h"

#include <mutex>

namespace Korva::KRGenTL {

/// The camera stack's stream, which completes the contract: a CoaXPress camera's frames come from its card's stream,
/// so this one never delivers a frame.
class CXPCameraStream final : public TComponent<ITLStream> {
public:
    explicit CXPCameraStream(uint16_t channel);

    bool acquisitionStart(uint32_t grabStrategy) override;
    bool acquisitionStop() override;
    bool setPayLoadSize(uint32_t bytes) override;
    bool getRecommendBufferCount(uint32_t& count) override;
    bool queueBuffer(const TLFrameBufferPtr& frame) override;
    /// Never a frame: false, with the caller's reference untouched.
    bool getNextBuffer(TLFrameBufferPtr& frame, uint32_t timeoutMs) override;
    bool getLostFrameCount(uint32_t& count) override;
    bool setBufferCount(uint32_t count) override;
    bool getStatisticsInfo(GenICam::StreamStatisticsInfo& statistics) override;
    bool resetStatisticsInfo() override;
    bool clearFrameBuffer() override;

    size_t slots() const;

private:
    [[maybe_unused]] const uint16_t m_channel;
    uint32_t m_payloadSize = 0;
    mutable std::mutex m_mutex; ///< a leaf; guards the ring
    TFrameRing m_frameQueue;
};

} // namespace Korva::KRGenTL
