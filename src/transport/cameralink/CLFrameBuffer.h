#pragma once

#include "transport/common/FrameInfoBuffer.h"

#include <memory>
#include <vector>

namespace Korva::KRGenTL {

/// One frame of a CameraLink stream. Made for the Euresys family, it shows the grabber's memory and owns none.
class CCLFrameBuffer final : public CFrameInfoBuffer {
public:
    explicit CCLFrameBuffer(TLInterfacePtr interface);

    bool getImageBuffer(uint8_t*& data) override;
    bool getPayLoadType(uint32_t& payloadType) override;
    bool allocDataMem(uint32_t bytes) override;
    bool freeDataMem() override;
    bool getImageSize(uint32_t& bytes) override;
    bool getChunkCount(uint32_t& count) override;
    bool getChunkDataByIndex(uint32_t index, SPayloadPart& part) override;

    uint8_t* data() const { return m_pData; }
    /// Shows memory that a board's body owns (Euresys family).
    void setData(uint8_t* data) { m_pData = data; }
    uint32_t allocatedSize() const { return m_allocSize; }
    uint64_t boardBuffer() const { return m_boardBuffer; }
    void setBoardBuffer(uint64_t handle) { m_boardBuffer = handle; }
    bool borrowsMemory() const { return m_bBorrowedMemory; }

    /// Finds the parts of a chunk frame, from its end. False for a frame without chunks, without memory, or with a
    /// tag that points outside the payload.
    bool parseChunkParts();

private:
    bool isChunkPayload() const;
    /// The bytes of the frame that lie in its memory.
    size_t payloadBytes() const;
    const SPayloadPart* lastImagePart() const;

    uint8_t* m_pData = nullptr;
    std::unique_ptr<uint8_t[]> m_own;
    bool m_bBorrowedMemory = false;
    TLInterfacePtr m_interface;
    std::vector<SPayloadPart> m_parts;
    uint32_t m_allocSize = 0;
    uint64_t m_boardBuffer = 0;
};

} // namespace Korva::KRGenTL
