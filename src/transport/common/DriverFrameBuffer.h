#pragma once

#include "transport/common/FrameInfoBuffer.h"

#include <memory>

namespace Korva::KRGenTL {

/// One frame of a card's or camera's stream whose driver fills buffers of its own. It shows the pixels in the
/// driver's buffer, which stays out until the frame buffer is queued again, and keeps that buffer's memory readable
/// meanwhile, also past a close of the driver's device. A frame buffer that goes while it still holds a driver buffer
/// (its grab stopped, or its device closed, before the frame was released) gives that buffer back to the driver
/// itself. Its frames are plain images: it has no chunks.
class CDriverFrameBuffer : public CFrameInfoBuffer {
public:
    /// How a driver buffer goes back to the driver of a handle; the driver client's queue call.
    using GiveBack = int32_t (*)(uint64_t handle, uint64_t driverBuffer);

    /// `versionName` is a literal.
    explicit CDriverFrameBuffer(const char* versionName) : CFrameInfoBuffer(versionName) {}
    ~CDriverFrameBuffer() override;

    bool getImageBuffer(uint8_t*& data) override;
    bool getPayLoadType(uint32_t& payloadType) override;
    bool allocDataMem(uint32_t) override { return true; }
    bool freeDataMem() override { return true; }
    bool getImageSize(uint32_t& bytes) override;
    bool getChunkCount(uint32_t&) override { return false; }
    bool getChunkDataByIndex(uint32_t, SPayloadPart&) override { return false; }

    /// Shows a filled driver buffer of the driver handle, which `giveBack` returns if the frame buffer goes first;
    /// `memory` keeps it readable (the driver client's keeper of the buffer).
    void fill(const SFrameInfo& info, uint64_t driverBuffer, uint8_t* pixels, GiveBack giveBack, uint64_t handle,
              std::shared_ptr<const void> memory);
    /// The driver buffer, which is forgotten with its memory; 0 when none is held.
    uint64_t takeDriverBuffer();

private:
    uint8_t* m_pData = nullptr;
    uint64_t m_driverBuffer = 0;
    GiveBack m_giveBack = nullptr;
    uint64_t m_handle = 0;
    std::shared_ptr<const void> m_memory; ///< let go after the buffer has been given back
};

} // namespace Korva::KRGenTL
