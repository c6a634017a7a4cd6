#pragma once

#include "foundation/utils/ByteReader.h"
#include "qxsdk/driver/pcie_cl.h"
#include "transport/common/Component.h"
#include "transport/common/DriverFrameBuffer.h"
#include "transport/common/FrameRing.h"
#include "transport/contract/TLDevice.h"
#include "transport/contract/TLStream.h"

#include <atomic>
#include <mutex>
#include <optional>

namespace Korva::KRGenTL {

/// One frame of a capture-card port. A fresh one reports no chunks, and no size until it is filled.
class CLCaptureCardFrameBuffer final : public CDriverFrameBuffer {
public:
    explicit CLCaptureCardFrameBuffer(TLInterfacePtr = {}) : CDriverFrameBuffer("CLCaptureCardVisionFrameBuffer") {}

    bool getImageBuffer(uint8_t*& data) override;
    bool getImageSize(uint32_t& bytes) override;
    bool getChunkCount(uint32_t& count) override;
    bool getChunkDataByIndex(uint32_t, SPayloadPart&) override { return true; }
};

/// The image stream of one card port. The driver fills buffers of its own behind a 1024-byte frame header; a frame
/// buffer shows one without a copy, and gives it back when it is queued again.
class CLCaptureCardStream final : public TComponent<ITLStream> {
public:
    explicit CLCaptureCardStream(uint16_t channel);
    ~CLCaptureCardStream() override;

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
    bool clearFrameBuffer() override;

    /// From the device, when it opens the stream channel; null when it is gone.
    bool setDevice(ITLDevice* device);
    bool setDeviceHandle(PCIE_CL_HANDLE handle);

    /// What a driver frame header says, or nothing for a frame that is wrong. `setUpPayload` is the payload that the
    /// stream was set up for.
    static std::optional<SFrameInfo> parseFrameInfo(Bytes header, uint32_t setUpPayload);
    /// The frame's geometry alone, or nothing for a payload beyond 32 bits or one that no geometry agrees with.
    static std::optional<SFrameInfo> frameGeometry(Bytes header, uint32_t setUpPayload);

private:
    void giveBack(uint64_t address) const;

    std::atomic<uint32_t> m_payloadSize = 0;
    std::atomic<ITLDevice*> m_pDevice = nullptr;
    std::atomic<PCIE_CL_HANDLE> m_handle = 0;
    std::atomic<bool> m_grabbing = false;
    std::atomic<uint64_t> m_releases = 0;

    std::mutex m_ringMutex; ///< guards the ring and the hand-over of a frame buffer
    /// Room for the core's default number of buffers, which a new stream is given without a setBufferCount().
    TFrameRing m_ring{8};
    std::string m_displayName;
    std::string m_port; ///< the card's port and serial port of the grab, for its statistics line
    std::string m_com;
};

} // namespace Korva::KRGenTL
