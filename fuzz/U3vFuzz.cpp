// Reads the input as what a USB3 Vision camera sends: the first byte picks the kind, the rest is the packet. Whatever a
// parser hands back must lie within the input.

#include "Fuzz.h"
#include "transport/gev/Chunks.h"
#include "transport/usb3/ControlPacket.h"
#include "transport/usb3/StreamPacket.h"
#include "transport/usb3/UsbDescriptors.h"

#include <vector>

using namespace Korva;
using namespace Korva::KRGenTL;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    std::vector<uint8_t> copy(data + 1, data + size);
    const Bytes packet(copy);
    switch (data[0] % 6) {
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
    default: static_cast<void>(UsbDescriptors::stringOf(packet)); break;
    }
    return 0;
}
