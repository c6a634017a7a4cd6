#pragma once

#include "qxsdk/driver/pcie.h"
#include "transport/common/Component.h"
#include "transport/common/FrameRing.h"
#include "transport/contract/TLStream.h"

#include <atomic>
#include <mutex>

namespace Korva::KRGenTL {

class PCIeDevice;

/// The stream of a PCIe camera. The driver fills buffers of its own; a frame buffer shows one without a copy, and
/// gives it back to the driver when it is queued again.
class CPCIeStream final : public TComponent<ITLStream> {
public:
    explicit CPCIeStream(uint16_t channel);
    ~CPCIeStream() override;

    bool acquisitionStart(uint32_t grabStrategy) override;
    bool acquisitionStop() override;
    bool setPayLoadSize(uint32_t bytes) override;
    bool getRecommendBufferCount(uint32_t& count) override;
    bool queueBuffer(const TLFrameBufferPtr& frame) override;
    bool getNextBuffer(TLFrameBufferPtr& frame, uint32_t timeoutMs) override;
    bool getLostFrameCount(uint32_t&) override { return false; }
    bool setBufferCount(uint32_t count) override;
    bool getStatisticsInfo(GenICam::StreamStatisticsInfo& statistics) override;
    bool resetStatisticsInfo() override;

    /// From the device, when it opens the stream channel.
    void attach(PCIeDevice* device, uint64_t registerBase, PCIE_HANDLE handle);
    /// Counts one while grabbing.
    void countSoftwareTrigger();

private:
    void giveBack(uint64_t driverBuffer) const;

    const uint16_t m_channel;
    std::atomic<uint32_t> m_payloadSize = 0;
    PCIeDevice* m_pDevice = nullptr;
    uint64_t m_registerBase = 0;
    PCIE_HANDLE m_handle = 0;

    std::mutex m_ringMutex; ///< guards the ring and the hand-over of a frame buffer
    TFrameRing m_ring{8};
    std::atomic<bool> m_grabbing = false;
    std::atomic<uint64_t> m_softwareTriggers = 0;
    std::atomic<uint64_t> m_releases = 0;
};

} // namespace Korva::KRGenTL
