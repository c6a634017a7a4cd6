// Reads the input as what a USB3 Vision camera sends: the first byte picks the kind, the rest is the packet, or a
// frame's leader and trailer, each after a byte with its length, then its payload. Whatever a parser hands back must
// lie within the input, and a frame's image and chunks within its payload.

#include "Fuzz.h"
#include "transport/gev/Chunks.h"
#include "transport/usb3/ControlPacket.h"
#include "transport/usb3/StreamPacket.h"
#include "transport/usb3/U3vStream.h"
#include "transport/usb3/UsbDescriptors.h"

#include <vector>

using namespace Korva;
using namespace Korva::KRGenTL;

namespace {

/// A frame as the stream fills it from a buffer that the driver hands over.
void checkFrame(ByteReader in)
{
    const Bytes leaderBytes = in.bytes(std::min<size_t>(in.u8(), in.remaining()));
    const Bytes trailerBytes = in.bytes(std::min<size_t>(in.u8(), in.remaining()));
    const auto leader = U3vStream::parseLeader(leaderBytes);
    const auto trailer = U3vStream::parseTrailer(trailerBytes);
    if (!leader || !trailer)
        return;
    // Exactly as long as what arrived, so that a read past the payload is a read past the allocation.
    std::vector<uint8_t> payload(in.rest().begin(), in.rest().end());
    const MutableBytes arrived(payload);
    SGigEFrameInfo info;
    info.payloadType = leader->payloadType;
    info.width = leader->width;
    info.height = leader->height;
    info.paddingX = leader->paddingX;
    info.pixelFormat = leader->pixelFormat;
    info.size = static_cast<uint32_t>(std::min<uint64_t>(trailer->validPayloadSize, payload.size()));
    CU3VFrameBuffer frame(nullptr);
    frame.setFrameInfo(info);
    frame.setDataMem(arrived);
    frame.parserChunk();
    SPayloadPart part;
    for (uint32_t index = 0; frame.getChunkDataByIndex(index, part); ++index)
        require(within(std::span(part.data, part.length), arrived));
    uint8_t* image = nullptr;
    uint32_t imageSize = 0;
    if (frame.getImageBuffer(image) && frame.getImageSize(imageSize))
        require(within(std::span(image, imageSize), arrived));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    std::vector<uint8_t> copy(data + 1, data + size);
    const Bytes packet(copy);
    switch (data[0] % 7) {
    case 0:
        if (const auto acknowledge = U3vcp::parseAcknowledge(packet)) {
            require(within(acknowledge->data, packet));
            static_cast<void>(U3vcp::pendingTimeout(*acknowledge));
        }
        break;
    case 1:
        if (const auto event = U3vcp::parseEvent(packet))
            require(within(event->data, packet));
        break;
    case 2:
        static_cast<void>(U3vStream::parseLeader(packet));
        static_cast<void>(U3vStream::parseTrailer(packet));
        break;
    case 3: {
        std::vector<Gvsp::ChunkPart> parts;
        Gvsp::walkChunks(copy, Gvsp::PayloadType::ChunkData | Gvsp::PayloadType::ExtendedChunkFlag, parts,
                         Gvsp::TagOrder::littleEndian);
        for (const auto& part : parts)
            require(within(part.data, packet));
        break;
    }
    case 4:
        static_cast<void>(UsbDescriptors::parseDeviceInfo(packet));
        for (const auto kind :
             {UsbDescriptors::Usb3VisionInterface::control, UsbDescriptors::Usb3VisionInterface::event,
              UsbDescriptors::Usb3VisionInterface::stream})
            static_cast<void>(UsbDescriptors::findInterface(packet, kind));
        static_cast<void>(UsbDescriptors::parseDeviceDescriptor(packet));
        break;
    case 5: checkFrame(ByteReader(packet)); break;
    default: static_cast<void>(UsbDescriptors::stringOf(packet)); break;
    }
    return 0;
}
