#pragma once

#include "transport/common/FrameInfoBuffer.h"
#include "transport/gentl/StreamBuffers.h"

#include <memory>
#include <optional>

namespace Korva::KRGenTL {

/// What the stream reads of a delivered buffer.
using GenTLFrameInfo = SFrameInfo;

/// One delivered frame: it points at the memory of the buffer that it came in, and holds that buffer until the frame
/// goes back to the stream. The memory stays while the frame holds it, also once the producer has let go of it.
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

    /// The buffer that the frame came in, held until giveBack() or the end of the frame buffer. The frame buffer keeps
    /// its share of `buffers` after that.
    void setBufferRef(const std::shared_ptr<StreamBuffers>& buffers, BufferLease buffer);
    /// Queues the buffer held to the producer again; nothing when none is held.
    void giveBack();

private:
    bool isChunkPayload() const;

    uint8_t* m_data = nullptr;
    std::vector<SPayloadPart> m_parts;
    uint32_t m_recordedSize = 0;
    std::shared_ptr<StreamBuffers> m_buffers;
    BufferLease m_buffer;
};

} // namespace Korva::KRGenTL
