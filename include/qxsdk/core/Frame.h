#pragma once

#include "qxsdk/core/PixelType.h"
#include "qxsdk/export.h"
#include "qxsdk/infra/String.h"
#include "qxsdk/infra/Vector.h"
#include "qxsdk/memory/Block.h"

#include <cstdint>

namespace Korva::GenICam {

/// One image and its metadata.
///
/// The pixels of a fetched frame lie in a buffer of the stream, which receives nothing into it until the last copy of
/// the frame is gone: a caller that holds every buffer receives no more frames. Copies share the pixels and may be used
/// and dropped on any thread. A frame stays valid when its stream is stopped or restarted, or its camera closed.
///
/// On an empty frame the getters answer 0 or false, and log an error.
class QX_API CFrame : public Memory::CBlock {
public:
    /// What a frame, or a part of it, carries. Transports may report further codes.
    enum EPayloadType : uint32_t {
        payloadImage = 1,
        payloadRawData = 2,
        payloadFile = 3,
        payloadChunkData = 4,
        payloadExtChunkData = 5,
        payloadJpeg = 6,
        payloadDeviceSpecific = 0x8000,
        payloadUndefined = 0x8001,
    };

    /// An empty frame.
    CFrame();
    /// Shares `block`. Unless the block came from a frame, only getImage() has an answer.
    CFrame(const Memory::CBlock& block);
    CFrame(const CFrame& other);
    CFrame& operator=(const CFrame& other);
    ~CFrame() override;

    /// A frame with its own copy of the pixels and the metadata, which holds no buffer of the stream.
    /// Empty when this frame is empty or memory is short.
    CFrame clone();
    /// Lets go of the image; this frame is empty afterwards.
    void reset();
    /// Whether the frame holds an image.
    bool valid() const;

    /// The first byte of the image; null for an empty frame.
    const void* getImage() const;
    /// The bytes at getImage().
    uint32_t getImageSize() const;
    /// pixelTypeUndefined for an empty frame.
    EPixelType getImagePixelFormat();
    /// In pixels; 0 when the payload does not tell.
    uint32_t getImageWidth() const;
    uint32_t getImageHeight() const;
    /// The bytes that follow each line, and the bytes that follow the last line.
    uint32_t getImagePadddingX() const;
    uint32_t getImagePadddingY() const;

    /// The number that the camera gave the frame.
    uint64_t getBlockId() const;
    /// In ticks of the camera's clock.
    uint64_t getImageTimeStamp() const;
    /// The transport's status of the frame; 0 is good.
    uint32_t getFrameStatus() const;
    /// Microseconds from the frame's first byte to its last.
    uint32_t getImageRecvFrameTime() const;
    /// Whether any packet of the frame had to be sent again.
    bool getResendPacketCount() const;

    /// Appends the payload type to `types`; for a chunk frame, each type of its parts that `types` does not hold yet.
    bool getPayLoadTypes(Infra::TVector<EPayloadType>& types) const;
    /// The number of chunks, the image not counted.
    uint32_t getChunkCount() const;
    /// Gives the id of the chunk at `index` (in ascending order of ids), and appends to `texts` one line
    /// "<feature> Value:<value>" for each feature in it. False, with nothing written, when the index is out of range
    /// or the camera object no longer exists.
    bool getChunkDataByIndex(uint32_t index, uint32_t& chunkId, Infra::TVector<Infra::CString>& texts) const;
};

} // namespace Korva::GenICam
