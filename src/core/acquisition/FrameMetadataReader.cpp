#include "core/acquisition/FrameMetadataReader.h"

#include "core/camera/CameraImpl.h"
#include "core/camera/TransportLayer.h"
#include "log/Log.h"

#include <algorithm>
#include <span>

namespace Korva::GenICam {
namespace {

using KRGenTL::ITLFrameBuffer;
using KRGenTL::SPayloadPart;

constexpr size_t ChunkTagSize = 8;

std::vector<SPayloadPart> readParts(ITLFrameBuffer& buffer)
{
    uint32_t count = 0;
    buffer.getChunkCount(count);
    std::vector<SPayloadPart> parts;
    SPayloadPart part;
    for (uint32_t index = 0; index < count && buffer.getChunkDataByIndex(index, part); ++index)
        parts.push_back(part);
    return parts;
}

/// From the first byte of the first part to the end of the last part's tag. The image need not be the first part, and
/// of a damaged payload only the last parts are known.
std::span<const uint8_t> extentOf(const std::vector<SPayloadPart>& parts)
{
    const auto [first, last] = std::ranges::minmax_element(parts, {}, &SPayloadPart::data);
    if (!first->data)
        return {};
    return {first->data, last->data + last->length + ChunkTagSize};
}

void readChunkValues(const CameraPtr& camera, uint32_t chunkId, std::vector<Infra::CString>& lines)
{
    CTransportLayer::FeatureNames features;
    if (!camera->impl().getTransportLayer()->getChunkNodes(chunkId, features))
        QX_LOG_ERROR("get chunk node failed. chunk id[%u]", chunkId);
    for (const std::string& feature : features) {
        if (const auto value = readText(camera, feature.c_str()))
            lines.emplace_back(feature + " Value:" + *value);
    }
}

bool isChunk(const SPayloadPart& part)
{
    return part.partType == SPayloadPart::chunk;
}

/// Each chunk part is read on its own, also one whose id came before.
ChunkMap chunkParamUpdate(const CameraPtr& camera, const std::vector<SPayloadPart>& parts)
{
    ChunkMap chunks;
    if (std::ranges::none_of(parts, isChunk))
        return chunks;

    const auto payload = extentOf(parts);
    const auto lock = camera->impl().lockChunkData();
    camera->impl().attachExtendBuffer(CInternalCamera::Impl::extendChunkData, payload.data(), payload.size());
    for (const SPayloadPart& part : parts) {
        if (isChunk(part))
            readChunkValues(camera, part.chunkId, chunks[part.chunkId]);
    }
    return chunks;
}

/// The frame's own width or height, where its buffer knows it; else the camera's, which the grab started from. A stack
/// answers false, or 0, for what its device left out of the frame's description.
uint32_t dimension(ITLFrameBuffer& buffer, bool (ITLFrameBuffer::*ask)(uint32_t&), uint32_t camera)
{
    uint32_t value = 0;
    return (buffer.*ask)(value) && value != 0 ? value : camera;
}

} // namespace

FrameMetadata readFrameMetadata(ITLFrameBuffer& buffer, const CameraPtr& camera, const PayloadFormat& format)
{
    FrameMetadata frame{.width = dimension(buffer, &ITLFrameBuffer::getImageWidth, format.width),
                        .height = dimension(buffer, &ITLFrameBuffer::getImageHeight, format.height),
                        .camera = camera};
    buffer.getImageSize(frame.imageSize);
    buffer.getImageFormat(frame.pixelFormat);
    buffer.getPaddingX(frame.paddingX);
    buffer.getPaddingY(frame.paddingY);
    buffer.getRecvFrameTime(frame.recvFrameTime);
    buffer.getResendPacketCount(frame.resendPacketCount);
    buffer.getFrameStatus(frame.status);
    buffer.getPayLoadType(frame.payloadType);
    buffer.getBlockId(frame.blockId);
    buffer.getImageTimeStamp(frame.timeStamp);

    const auto parts = readParts(buffer);
    for (const SPayloadPart& part : parts)
        frame.partTypes.push_back(part.partType);
    frame.chunkMap = chunkParamUpdate(camera, parts);
    return frame;
}

} // namespace Korva::GenICam
