#pragma once

#include "transport/common/FrameInfoBuffer.h"
#include "transport/gentl/GenTLBuffers.h"

#include <memory>
#include <optional>

namespace Korva::KRGenTL {

/// What the stream reads of a delivered buffer.
using GenTLFrameInfo = SFrameInfo;

/// One delivered frame: it points at the producer's buffer, and holds that buffer until the frame goes back to the
/// stream. It owns no image memory.
class CGenTLFrameBuffer final : public CFrameInfoBuffer {
public:
    explicit CGenTLFrameBuffer(TLInterfacePtr parent);
    ~CGenTLFrameBuffer() override;

    bool getImageBuffer(uint8_t*& data) override;
    bool getPayLoadType(uint32_t& payloadType) override;
    bool allocDataMem(uint32_t bytes) override;
    bool freeDataMem() override;
    bool getImageSize(uint32_t& bytes) override;
    bool getChunkCount(uint32_t& count) override;
    bool getChunkDataByIndex(uint32_t index, SPayloadPart& part) override;

    void setDataPtr(uint8_t* data) { m_data = data; }
    void setParts(std::vector<SPayloadPart> parts) { m_parts = std::move(parts); }

    /// The producer's buffer, held until giveBack(). The frame buffer keeps its share of `buffers` after that.
    void setBufferRef(const std::shared_ptr<GenTLBuffers>& buffers, GenTL::BUFFER_HANDLE buffer);
    /// Queues the buffer held to the producer again; nothing when none is held.
    void giveBack();

private:
    bool isChunkPayload() const;

    uint8_t* m_data = nullptr;
    std::vector<SPayloadPart> m_parts;
    uint32_t m_recordedSize = 0;
    std::shared_ptr<GenTLBuffers> m_buffers;
    GenTL::BUFFER_HANDLE m_buffer = nullptr;
};

} // namespace Korva::KRGenTL
