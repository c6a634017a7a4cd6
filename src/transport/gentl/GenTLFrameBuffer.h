#pragma once

#include "transport/common/Component.h"
#include "transport/contract/TLFrameBuffer.h"
#include "transport/gentl/GenTLBuffers.h"

#include <memory>
#include <optional>

namespace Korva::KRGenTL {

/// What the stream reads of a delivered buffer.
struct GenTLFrameInfo {
    uint32_t status = 0;
    uint64_t timeStamp = 0;
    uint64_t blockId = 0;
    uint32_t payloadType = 0;
    uint32_t imageSize = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t paddingX = 0;
    uint32_t paddingY = 0;
    uint32_t pixelFormat = 0;
};

/// One delivered frame: it points at the producer's buffer, and holds that buffer until the frame goes back to the
/// stream. It owns no image memory.
class CGenTLFrameBuffer final : public TComponent<ITLFrameBuffer> {
public:
    explicit CGenTLFrameBuffer(TLInterfacePtr parent);
    ~CGenTLFrameBuffer() override;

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

    void setDataPtr(uint8_t* data) { m_data = data; }
    void setFrameInfo(const GenTLFrameInfo& info) { m_info = info; }
    void setParts(std::vector<SPayloadPart> parts) { m_parts = std::move(parts); }

    /// The producer's buffer, held until giveBack().
    void setBufferRef(std::shared_ptr<GenTLBuffers> buffers, GenTL::BUFFER_HANDLE buffer);
    /// Queues the buffer held to the producer again; nothing when none is held.
    void giveBack();

private:
    bool isChunkPayload() const;

    uint8_t* m_data = nullptr;
    GenTLFrameInfo m_info;
    std::vector<SPayloadPart> m_parts;
    uint32_t m_recordedSize = 0;
    std::shared_ptr<GenTLBuffers> m_buffers;
    GenTL::BUFFER_HANDLE m_buffer = nullptr;
};

} // namespace Korva::KRGenTL
