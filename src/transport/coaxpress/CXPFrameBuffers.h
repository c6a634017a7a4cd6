#pragma once

#include "transport/common/FrameInfoBuffer.h"
#include "transport/gentl/StreamBuffers.h"

#include <memory>

namespace Korva::KRGenTL {

/// The SDK's buffer that a delivered frame lends, and the data stream that it goes back to.
struct CXPBufferRecord {
    void* buffer = nullptr;
    void* stream = nullptr;
};

/// A frame of a card's stream. It allocates no image memory: while the frame is out it holds the lease of one of its
/// stream's buffers, and with it the bytes, which outlive the stream. A buffer that it lets go without giving it back
/// stays announced and unqueued until the next start.
class CXPCaptureCardFrameBuffer final : public CFrameInfoBuffer {
public:
    explicit CXPCaptureCardFrameBuffer(TLInterfacePtr parent);

    bool getImageBuffer(uint8_t*& data) override;
    bool getPayLoadType(uint32_t& payloadType) override;
    bool allocDataMem(uint32_t bytes) override;
    bool freeDataMem() override;
    bool getImageSize(uint32_t& bytes) override;
    bool getChunkCount(uint32_t& count) override;
    bool getChunkDataByIndex(uint32_t index, SPayloadPart& part) override;

    // Written by the stream under its ring lock.
    /// The bytes of a delivered frame, which it holds until giveBack().
    void lend(std::shared_ptr<StreamBuffers> buffers, BufferLease lease);
    bool holdsBuffer() const { return m_lease != nullptr; }
    /// Queues the buffer again, unless it was revoked since; the frame's address is null afterwards.
    void giveBack();

private:
    uint8_t* m_pData = nullptr;
    std::shared_ptr<StreamBuffers> m_buffers;
    BufferLease m_lease;
    uint32_t m_allocSize = 0;
};

/// The camera stack's frame buffer, which completes the contract: a CoaXPress camera's frames come from its card's
/// stream, so this one never carries an image.
class CXPCameraFrameBuffer final : public TComponent<ITLFrameBuffer> {
public:
    explicit CXPCameraFrameBuffer(TLInterfacePtr parent);

    bool getImageBuffer(uint8_t*& data) override;
    bool getFrameStatus(uint32_t& status) override;
    bool getImageTimeStamp(uint64_t& timeStamp) override;
    bool getBlockId(uint64_t& blockId) override;
    bool getPayLoadType(uint32_t& payloadType) override;
    bool allocDataMem(uint32_t bytes) override;
    bool freeDataMem() override;
    bool getImageSize(uint32_t& bytes) override;
    bool getChunkCount(uint32_t& count) override;
    bool getChunkDataByIndex(uint32_t index, SPayloadPart& part) override;
    bool getImageWidth(uint32_t& width) override;
    bool getImageHeight(uint32_t& height) override;
    bool getPaddingX(uint32_t& padding) override;
    bool getPaddingY(uint32_t& padding) override;
    bool getImageFormat(uint32_t& pixelFormat) override;
};

} // namespace Korva::KRGenTL
