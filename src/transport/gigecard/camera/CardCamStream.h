#pragma once

#include "transport/common/Component.h"
#include "transport/contract/TLStream.h"
#include "transport/gev/BlockDelivery.h"
#include "transport/gigecard/camera/CardCamHost.h"

#include <atomic>

namespace Korva::KRGenTL {

/// The stream of a camera behind the capture card: the card reassembles the blocks in buffers of its own, which are
/// handed out in the frame buffers that were queued, and go back to the card when those are queued again.
class CGigECardCamStream final : public TComponent<ITLStream> {
public:
    explicit CGigECardCamStream(uint16_t channel) : TComponent("GigECardCamVisionStream"), m_channel(channel) {}
    ~CGigECardCamStream() override;

    /// At each opening of the channel, before the stream starts.
    void setHost(std::shared_ptr<CCardCamHost> host);
    void addSoftwareTriggerCount();

    uint16_t getChannel() const { return m_channel; }

    // Set-up, before a start.
    bool setPayLoadSize(uint32_t bytes) override;
    bool setImageCompressInfo(const SImageCompressInfo& info) override;
    bool syncImageProcessInfo(const TLFrameBufferPtr& frame) override;
    bool getRecommendBufferCount(uint32_t& count) override;
    bool setBufferCount(uint32_t count) override;

    bool acquisitionStart(uint32_t grabStrategy) override;
    bool acquisitionStop() override;

    // The cycle of the frame buffers.
    bool getNextBuffer(TLFrameBufferPtr& frame, uint32_t timeoutMs) override;
    bool queueBuffer(const TLFrameBufferPtr& frame) override;
    bool clearFrameBuffer() override;

    // The card's counters.
    bool getStatisticsInfo(GenICam::StreamStatisticsInfo& statistics) override;
    bool resetStatisticsInfo() override;
    bool getLostFrameCount(uint32_t& count) override;

private:
    std::optional<DriverBlock> getBlock(PCIE_GIGE_HANDLE handle, std::chrono::milliseconds timeout);
    PCIE_GIGE_HANDLE handle() const;

    const uint16_t m_channel;
    BlockDelivery m_delivery;
    std::atomic<uint32_t> m_payloadSize = 0;
    std::atomic<uint32_t> m_capacity = 8;
    std::atomic<size_t> m_bufferSize = 0; ///< of each of the card's buffers
    std::atomic<bool> m_grabbing = false;
    std::atomic<uint64_t> m_softwareTriggers = 0;
    std::atomic<uint64_t> m_releasedFrames = 0;

    mutable std::mutex m_mutex; ///< guards the three below
    std::shared_ptr<CCardCamHost> m_host;
    PCIE_GIGE_HANDLE m_handle = 0;
    SImageCompressInfo m_compress{};
    std::string m_portInfo;
};

/// The record with which the card begins each of its buffers.
struct CardBufferRecord {
    uint32_t leaderOffset; ///< 0: 128
    uint32_t leaderLength;
    uint32_t payloadOffset; ///< from the leader
    uint32_t payloadLength;
    uint32_t trailerOffset; ///< from the leader
    uint32_t trailerLength;
    uint64_t blockId;
    uint8_t unused[12];
    uint32_t frameFlag; ///< 0 for a good block
};
static_assert(sizeof(CardBufferRecord) == 48);

/// The block in a card buffer of `size` bytes, or nothing when a part of it lies outside.
std::optional<DriverBlock> blockInCardBuffer(uint8_t* buffer, size_t size);

} // namespace Korva::KRGenTL
