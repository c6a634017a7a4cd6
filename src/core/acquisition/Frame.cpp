/*
 * Keeps a frame's metadata beside its image, in the extra area of a memory block, and reads it
 * back. makeFrame() constructs an SFrameDescriptor there and registers destroyFrameDescriptor() to
 * end it with the block. The metadata getters find it through metadataOf(), which recognises it by
 * the size of the area; without one they log an error and return zero or false, or
 * pixelTypeUndefined for the format.
 */
#include "qxsdk/core/Frame.h"

#include "core/acquisition/FrameDescriptor.h"
#include "log/Log.h"

#include <algorithm>
#include <new>

namespace Korva::GenICam {
namespace {

SFrameDescriptor* descriptorAt(unsigned char* area)
{
    // std::launder gives a pointer to the object that placement new made in these raw bytes, which
    // the cast alone does not.
    return std::launder(reinterpret_cast<SFrameDescriptor*>(area));
}

void destroyFrameDescriptor(unsigned char* area)
{
    std::destroy_at(descriptorAt(area));
}

bool hasDescriptor(const CFrame& frame)
{
    // The size is the only mark of a descriptor, so no other use of a frame's extra area may have
    // this size.
    return frame.extraSize() == sizeof(SFrameDescriptor);
}

const FrameMetadata* metadataOf(const CFrame& frame, DUzEre::CallSite site = {})
{
    if (hasDescriptor(frame))
        return &descriptorAt(frame.extraData())->metadata;
    QX_LOG_AT(site, DUzEre::priorityError, "desc is NULL");
    return nullptr;
}

template <typename Value>
Value field(const CFrame& frame, Value FrameMetadata::*member, DUzEre::CallSite site = {})
{
    const FrameMetadata* metadata = metadataOf(frame, site);
    return metadata ? metadata->*member : 0;
}

} // namespace

CFrame makeFrame(uint8_t* image, SFrameDescriptor descriptor)
{
    // The block knows its destroyer before the descriptor exists, so constructing the descriptor
    // must not throw. The image size is read here, ahead of the move below.
    const Memory::CBlock block(image, descriptor.metadata.imageSize, sizeof descriptor, {}, &destroyFrameDescriptor);
    ::new (block.extraData()) SFrameDescriptor(std::move(descriptor));
    return block;
}

const FrameMetadata* frameMetadata(const CFrame& frame)
{
    // Unlike metadataOf(), this logs nothing when there is no descriptor, so it can serve as a
    // test.
    return hasDescriptor(frame) ? &descriptorAt(frame.extraData())->metadata : nullptr;
}

CFrame::CFrame() = default;
CFrame::CFrame(const Memory::CBlock& block) : CBlock(block) {}
CFrame::CFrame(const CFrame& other) = default;
CFrame& CFrame::operator=(const CFrame& other) = default;
CFrame::~CFrame() = default;

CFrame CFrame::clone()
{
    if (!hasDescriptor(*this))
        return {};
    // Copied first: the new block destroys a descriptor in any case, so its construction must not throw.
    FrameMetadata metadata = *metadataOf(*this);
    // The new descriptor is built from the metadata alone; nothing else of the old one is handed
    // over.
    return CBlock::clone([&](unsigned char* area, unsigned) { ::new (area) SFrameDescriptor{std::move(metadata)}; });
}

void CFrame::reset()
{
    CBlock::reset();
}

bool CFrame::valid() const
{
    return CBlock::valid();
}

const void* CFrame::getImage() const
{
    return data();
}

EPixelType CFrame::getImagePixelFormat()
{
    const FrameMetadata* metadata = metadataOf(*this);
    return metadata ? static_cast<EPixelType>(metadata->pixelFormat) : pixelTypeUndefined;
}

uint32_t CFrame::getImageSize() const
{
    return field(*this, &FrameMetadata::imageSize);
}

uint32_t CFrame::getImageWidth() const
{
    return field(*this, &FrameMetadata::width);
}

uint32_t CFrame::getImageHeight() const
{
    return field(*this, &FrameMetadata::height);
}

uint32_t CFrame::getImagePadddingX() const
{
    return field(*this, &FrameMetadata::paddingX);
}

uint32_t CFrame::getImagePadddingY() const
{
    return field(*this, &FrameMetadata::paddingY);
}

uint64_t CFrame::getBlockId() const
{
    return field(*this, &FrameMetadata::blockId);
}

uint64_t CFrame::getImageTimeStamp() const
{
    return field(*this, &FrameMetadata::timeStamp);
}

uint32_t CFrame::getFrameStatus() const
{
    return field(*this, &FrameMetadata::status);
}

uint32_t CFrame::getImageRecvFrameTime() const
{
    return field(*this, &FrameMetadata::recvFrameTime);
}

bool CFrame::getResendPacketCount() const
{
    // Tells whether packets were resent, not how many: a count of 3 gives true, 0 or a missing
    // descriptor false.
    return field(*this, &FrameMetadata::resendPacketCount) != 0;
}

bool CFrame::getPayLoadTypes(Infra::TVector<EPayloadType>& types) const
{
    const FrameMetadata* metadata = metadataOf(*this);
    if (!metadata)
        return false;
    if (metadata->payloadType != payloadChunkData) {
        types.push_back(static_cast<EPayloadType>(metadata->payloadType));
        return true;
    }
    for (const uint32_t partType : metadata->partTypes) {
        const auto type = static_cast<EPayloadType>(partType);
        // Skips types already in the caller's list: parts 5, 7, 5 added to an empty list leave 5,
        // 7.
        if (std::ranges::find(types, type) == types.end())
            types.push_back(type);
    }
    return true;
}

uint32_t CFrame::getChunkCount() const
{
    const FrameMetadata* metadata = metadataOf(*this);
    return metadata ? static_cast<uint32_t>(metadata->chunkMap.size()) : 0;
}

bool CFrame::getChunkDataByIndex(uint32_t index, uint32_t& chunkId, Infra::TVector<Infra::CString>& texts) const
{
    const FrameMetadata* metadata = metadataOf(*this);
    if (!metadata)
        return false;
    // The texts lie in the metadata, yet they are given out only while the camera object exists.
    if (metadata->camera.expired()) {
        QX_LOG_ERROR("cameralSptr is NULL");
        return false;
    }
    if (index >= metadata->chunkMap.size()) {
        QX_LOG_ERROR("metaIndex(%d) invalid\n", static_cast<int>(index));
        return false;
    }
    // The index is a position in the map's order, not a chunk ID. Neither output is touched before
    // this point, so a failed call leaves both as they were.
    const auto& [id, lines] = *std::next(metadata->chunkMap.begin(), index);
    for (const Infra::CString& line : lines)
        texts.push_back(line);
    chunkId = id;
    return true;
}

} // namespace Korva::GenICam
