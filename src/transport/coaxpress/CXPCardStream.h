#pragma once

#include "transport/common/Component.h"
#include "transport/common/FrameInfo.h"
#include "transport/common/FrameRing.h"
#include "transport/contract/TLStream.h"
#include "transport/gentl/GenTLBuffers.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Korva::KRGenTL {

class CXPCaptureCardDevice;
struct CXPBufferRecord;

/// The stream of a card's port: it announces the SDK's buffers on the port's data stream, lends each delivered one to
/// a frame buffer that the core queued, and queues it again when that frame comes back. It has no thread.
class CXPCaptureCardStream final : public TComponent<ITLStream>, public IPayloadSizeSource {
public:
    explicit CXPCaptureCardStream(uint16_t channel);
    ~CXPCaptureCardStream() override;

    bool acquisitionStart(uint32_t grabStrategy) override;
    bool acquisitionStop() override;
    bool setPayLoadSize(uint32_t bytes) override;
    bool getRecommendBufferCount(uint32_t& count) override;
    bool queueBuffer(const TLFrameBufferPtr& frame) override;
    bool getNextBuffer(TLFrameBufferPtr& frame, uint32_t timeoutMs) override;
    bool getLostFrameCount(uint32_t& count) override;
    bool setBufferCount(uint32_t count) override;
    bool getStatisticsInfo(GenICam::StreamStatisticsInfo& statistics) override;
    bool resetStatisticsInfo() override;
    bool clearFrameBuffer() override;
    uint64_t getPayLoadSize() override;

    /// Bound by the device's openStreamChannel; null when the device goes.
    void setDevice(CXPCaptureCardDevice* device);
    /// Puts the camera's tap geometry in order for this stream.
    bool init();

    /// The link CRC error counters read at the last stop, links A to D.
    std::array<uint64_t, 4> crcErrors() const;

private:
    bool announceBuffer(void* hDS, size_t count);
    /// Empty when the SDK does not tell the frame id or the geometry.
    std::optional<SFrameInfo> parseFrameInfo(const CXPBufferRecord& record);
    void readCrcErrors();
    void setLineWidthForStripes();

    [[maybe_unused]] const uint16_t m_channel;
    std::atomic<uint64_t> m_payloadSize{0};
    std::atomic<CXPCaptureCardDevice*> m_pDevice{nullptr};
    std::string m_key;
    std::atomic<bool> m_bAcquiring{false};
    mutable std::mutex m_mutex; ///< guards the ring and the frames in it
    TFrameRing m_frameQueue;
    std::atomic<uint64_t> m_deliveredCount{0};
    std::atomic<uint64_t> m_releaseFrameTimes{0};
    /// The announced buffers, shared with the frames that hold them.
    const std::shared_ptr<GenTLBuffers> m_buffers;
    std::array<std::atomic<uint64_t>, 4> m_crcError{};
};

} // namespace Korva::KRGenTL
