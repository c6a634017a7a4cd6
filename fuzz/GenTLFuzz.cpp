// Plays the input as a GenTL producer. The first byte holds flags. Without Buffers, the producer hands over a module's
// description: the port's URL up to a line feed, then the port's bytes, which the description and every register read
// after it are read from. With Buffers, it fills the buffers of a data stream: a byte with the count, two with the
// size of each, then the events of new buffers, each naming a buffer, followed by the answers to the questions about
// it (see Producer.h). The producer may claim sizes that are not those of what it hands over. Whatever it does, the
// bridge reads and writes only within the buffers that it gave, and a frame that it hands out lies within the buffer
// that it names.

#include "Fuzz.h"
#include "Producer.h"
#include "foundation/utils/ByteReader.h"
#include "log/Log.h"
#include "transport/gentl/GenTLDevice.h"
#include "transport/gentl/GenTLLists.h"
#include "transport/gentl/GenTLProtocolAdapter.h"
#include "transport/gentl/GenTLProxy.h"
#include "transport/gentl/GenTLStream.h"

#include <algorithm>

using namespace Korva;
using namespace Korva::KRGenTL;
using namespace Korva::KRGenTL::Fuzzing;
using namespace GenTL;

namespace {

enum Flags : uint8_t {
    UrlSizeTooSmall = 1,
    UrlSizeTooLarge = 2,
    ShortPortReads = 4,
    InterfacePort = 8,
    Buffers = 16,
    BaseOnlyOnDelivery = 32, ///< the buffer's address is not known when it is announced
    BaseNever = 64,          ///< nor later
};

struct Producer {
    uint8_t flags = 0;
    std::string_view url;
    ByteReader port{nullptr, 0};
};
Producer producer;

GC_ERROR numPortUrls(PORT_HANDLE, uint32_t* count)
{
    *count = 1;
    return GC_ERR_SUCCESS;
}

GC_ERROR portUrlInfo(PORT_HANDLE, uint32_t, URL_INFO_CMD, INFO_DATATYPE* type, void* buffer, size_t* size)
{
    *type = INFO_DATATYPE_STRING;
    const size_t needed = producer.url.size() + 1;
    if (buffer == nullptr || *size < needed) {
        *size = needed;
        return buffer == nullptr ? GC_ERR_SUCCESS : GC_ERR_BUFFER_TOO_SMALL;
    }
    std::ranges::copy(producer.url, static_cast<char*>(buffer));
    static_cast<char*>(buffer)[producer.url.size()] = '\0';
    // A producer may claim another size than it filled; the buffer is all that it may use.
    *size = producer.flags & UrlSizeTooSmall ? 1 : producer.flags & UrlSizeTooLarge ? *size + 4096 : needed;
    return GC_ERR_SUCCESS;
}

GC_ERROR readPort(PORT_HANDLE, uint64_t, void* buffer, size_t* size)
{
    const Bytes bytes = producer.port.bytes(std::min(*size, producer.port.remaining()));
    std::ranges::copy(bytes, static_cast<uint8_t*>(buffer));
    if (producer.flags & ShortPortReads)
        *size = bytes.size();
    return bytes.empty() ? GC_ERR_IO : GC_ERR_SUCCESS;
}

GC_ERROR writePort(PORT_HANDLE, uint64_t, const void*, size_t*)
{
    return GC_ERR_SUCCESS;
}

int deviceHandle;

void playStream(ByteReader input)
{
    playDataStream(GenTLProxy::getInstance());
    const uint32_t count = 1 + input.u8() % 4;
    const uint32_t payloadSize = input.le16();
    using Base = ProducerStream::Base;
    ProducerStream& stream = producerStream;
    stream.reset(input, producer.flags & BaseNever            ? Base::Never
                        : producer.flags & BaseOnlyOnDelivery ? Base::OnlyOnDelivery
                                                              : Base::Known);

    const auto link = std::make_shared<GenTLDeviceLink>(std::make_shared<DeviceSignals>());
    link->handle = &deviceHandle;
    CTLInfo info;
    info.addMeta(GenTLKey::TLType, "U3V");
    CGenTLStream bridge(0);
    bridge.setDevice(link, info, nullptr);
    require(bridge.init());
    bridge.setPayLoadSize(payloadSize);
    bridge.setBufferCount(count);
    if (!bridge.acquisitionStart(0))
        return;
    stream.announced = true;
    for (int i = 0; i < 2; ++i)
        require(bridge.queueBuffer(TLFrameBufferPtr(new CGenTLFrameBuffer(nullptr))));
    takeEveryFrame(bridge);
    bridge.acquisitionStop();
    bridge.close();
    link->streamEvents.stop();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DUzEre::setLogLevel(DUzEre::Zovaze_zuder, 0);
    if (size == 0)
        return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const size_t lineEnd = std::min(rest.find('\n'), rest.size());
    producer.flags = data[0];
    if (producer.flags & Buffers) {
        producer.url = {};
        producer.port = ByteReader(nullptr, 0);
        playStream(ByteReader(data + 1, size - 1));
        return 0;
    }
    producer.url = rest.substr(0, lineEnd);
    producer.port =
        ByteReader(rest.data() + std::min(lineEnd + 1, rest.size()), rest.size() - std::min(lineEnd + 1, rest.size()));

    GenTLProxy& entries = GenTLProxy::getInstance();
    entries.GCGetNumPortURLs = &numPortUrls;
    entries.GCGetPortURLInfo = &portUrlInfo;
    entries.GCReadPort = &readPort;
    entries.GCWritePort = &writePort;

    auto* const port = reinterpret_cast<PORT_HANDLE>(uintptr_t{0x1000});
    XmlFileInfo info;
    if (producer.flags & InterfacePort) {
        CGenTLProtocolAdapter adapter("InterfacePort");
        if (adapter.getInterfacePortXMLDescription(port, info)) {
            int64_t value = 0;
            adapter.getInterfaceEnumParamValue("CxpPoCxpStatus", value);
        }
    } else {
        CGenTLProtocolAdapter adapter("Device");
        if (adapter.getXMLDescription(port, info, {})) {
            int64_t value = 0;
            std::string text;
            adapter.getIntegerParamValue("Width", value);
            adapter.getEnumParamValue("PixelFormat", value);
            adapter.getStringParamValue("DeviceVendorName", text);
        }
    }
    if (!info.pData.empty())
        require(info.iDataSize < info.pData.size() && info.pData[info.iDataSize] == 0);
    return 0;
}
