#pragma once

#include "transport/common/FrameInfoBuffer.h"

namespace Korva::KRGenTL {

/// One frame of a card's or camera's stream whose driver fills buffers of its own. It shows the pixels in the
/// driver's buffer, which stays out until the frame buffer is queued again, and owns no memory. Its frames are plain
/// images: it has no chunks.
class CDriverFrameBuffer : public CFrameInfoBuffer {
public:
    /// `versionName` is a literal.
    explicit CDriverFrameBuffer(const char* versionName) : CFrameInfoBuffer(versionName) {}

    bool getImageBuffer(uint8_t*& data) override;
    bool getPayLoadType(uint32_t& payloadType) override;
    bool allocDataMem(uint32_t) override { return true; }
    bool freeDataMem() override { return true; }
    bool getImageSize(uint32_t& bytes) override;
    bool getChunkCount(uint32_t&) override { return false; }
    bool getChunkDataByIndex(uint32_t, SPayloadPart&) override { return false; }

    /// Shows a filled driver buffer.
    void fill(const SFrameInfo& info, uint64_t driverBuffer, uint8_t* pixels);
    /// The driver buffer, which is forgotten; 0 when none is held.
    uint64_t takeDriverBuffer();

private:
    uint8_t* m_pData = nullptr;
    uint64_t m_driverBuffer = 0;
};

} // namespace Korva::KRGenTL
