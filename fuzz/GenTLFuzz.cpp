// Plays the input as a GenTL producer. The first byte holds flags. Without Buffers, the producer hands over a module's
// description: the port's URL up to a line feed, then the port's bytes, which the description and every register read
// after it are read from. With Buffers, it fills the buffers of a data stream: a byte with the count, two with the
// size of each, then the events of new buffers, each naming a buffer, followed by the answers to the questions about
// it. The producer may claim sizes that are not those of what it hands over. Whatever it does, the bridge reads and
// writes only within the buffers that it gave, and a frame that it hands out lies within the buffer that it names.

#include "Fuzz.h"
#include "foundation/utils/ByteReader.h"
#include "log/Log.h"
#include "transport/gentl/GenTLDevice.h"
#include "transport/gentl/GenTLLists.h"
#include "transport/gentl/GenTLProtocolAdapter.h"
#include "transport/gentl/GenTLProxy.h"
#include "transport/gentl/GenTLStream.h"

#include <algorithm>
#include <cstring>
#include <deque>

using namespace Korva;
using namespace Korva::KRGenTL;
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

/// The data stream's buffers, which the producer allocates, and what it says of them.
struct Stream {
    std::deque<std::vector<uint8_t>> memory; ///< each buffer's handle is the address of its vector
    bool announced = false;                  ///< past the announcement, when the address may be asked again
    std::vector<uint8_t>* named = nullptr;   ///< by the last new buffer, if it was announced
    ByteReader script{nullptr, 0};
};
Stream stream;
int streamHandle, eventHandle, deviceHandle;

std::vector<uint8_t>* bufferOf(BUFFER_HANDLE handle)
{
    for (auto& buffer : stream.memory) {
        if (&buffer == handle)
            return &buffer;
    }
    return nullptr;
}

GC_ERROR succeed()
{
    return GC_ERR_SUCCESS;
}

GC_ERROR numDataStreams(DEV_HANDLE, uint32_t* count)
{
    *count = 1;
    return GC_ERR_SUCCESS;
}

GC_ERROR dataStreamId(DEV_HANDLE, uint32_t, char* id, size_t* size)
{
    if (*size < 2)
        return GC_ERR_BUFFER_TOO_SMALL;
    std::memcpy(id, "0", 2);
    *size = 2;
    return GC_ERR_SUCCESS;
}

GC_ERROR openDataStream(DEV_HANDLE, const char*, DS_HANDLE* handle)
{
    *handle = &streamHandle;
    return GC_ERR_SUCCESS;
}

GC_ERROR registerEvent(EVENTSRC_HANDLE, EVENT_TYPE, EVENT_HANDLE* handle)
{
    *handle = &eventHandle;
    return GC_ERR_SUCCESS;
}

GC_ERROR allocAndAnnounce(DS_HANDLE, size_t size, void*, BUFFER_HANDLE* handle)
{
    *handle = &stream.memory.emplace_back(size);
    return GC_ERR_SUCCESS;
}

/// Each new buffer is a byte that names it, or names one that was never announced; once the script is spent, no buffer
/// comes.
GC_ERROR eventData(EVENT_HANDLE, void* buffer, size_t* size, uint64_t)
{
    if (stream.script.remaining() == 0 || *size < sizeof(EVENT_NEW_BUFFER_DATA))
        return GC_ERR_TIMEOUT;
    const size_t which = stream.script.u8() % (stream.memory.size() + 1);
    EVENT_NEW_BUFFER_DATA event{};
    stream.named = which < stream.memory.size() ? &stream.memory[which] : nullptr;
    event.BufferHandle = stream.named ? stream.named : reinterpret_cast<void*>(0xB0FF);
    event.pUserPointer = &streamHandle;
    std::memcpy(buffer, &event, sizeof event);
    *size = sizeof event;
    return GC_ERR_SUCCESS;
}

/// The address of a buffer is its true one, or not known. Every other answer is a byte whose low two bits give the
/// result and whose next three the size claimed, then the bytes of the value, as many as the size given allows.
GC_ERROR bufferInfo(DS_HANDLE, BUFFER_HANDLE handle, BUFFER_INFO_CMD command, INFO_DATATYPE* type, void* value,
                    size_t* size)
{
    std::vector<uint8_t>* const buffer = bufferOf(handle);
    if (buffer == nullptr)
        return GC_ERR_INVALID_HANDLE;
    if (command == BUFFER_INFO_BASE) {
        if ((producer.flags & BaseNever) || ((producer.flags & BaseOnlyOnDelivery) && !stream.announced))
            return GC_ERR_NOT_AVAILABLE;
        if (*size < sizeof(void*))
            return GC_ERR_BUFFER_TOO_SMALL;
        *type = INFO_DATATYPE_PTR;
        void* const base = buffer->data();
        std::memcpy(value, &base, sizeof base);
        *size = sizeof base;
        return GC_ERR_SUCCESS;
    }
    if (stream.script.remaining() == 0)
        return GC_ERR_NOT_AVAILABLE;
    const uint8_t how = stream.script.u8();
    constexpr GC_ERROR results[] = {GC_ERR_SUCCESS, GC_ERR_NOT_IMPLEMENTED, GC_ERR_NOT_AVAILABLE, GC_ERR_ERROR};
    constexpr size_t claims[] = {8, 8, 4, 4, 2, 1, 0, 16};
    const Bytes bytes = stream.script.bytes(std::min({*size, size_t{8}, stream.script.remaining()}));
    std::ranges::copy(bytes, static_cast<uint8_t*>(value));
    *type = INFO_DATATYPE_UINT64;
    *size = claims[how >> 2 & 7];
    return results[how & 3];
}

void playStream(ByteReader input)
{
    GenTLProxy& entries = GenTLProxy::getInstance();
    entries.DevGetNumDataStreams = &numDataStreams;
    entries.DevGetDataStreamID = &dataStreamId;
    entries.DevOpenDataStream = &openDataStream;
    entries.GCRegisterEvent = &registerEvent;
    entries.GCUnregisterEvent = [](EVENTSRC_HANDLE, EVENT_TYPE) { return succeed(); };
    entries.DSAllocAndAnnounceBuffer = &allocAndAnnounce;
    entries.DSQueueBuffer = [](DS_HANDLE, BUFFER_HANDLE) { return succeed(); };
    entries.DSRevokeBuffer = [](DS_HANDLE, BUFFER_HANDLE, void**, void**) { return succeed(); };
    entries.DSFlushQueue = [](DS_HANDLE, ACQ_QUEUE_TYPE) { return succeed(); };
    entries.DSStartAcquisition = [](DS_HANDLE, ACQ_START_FLAGS, uint64_t) { return succeed(); };
    entries.DSStopAcquisition = [](DS_HANDLE, ACQ_STOP_FLAGS) { return succeed(); };
    entries.DSClose = [](DS_HANDLE) { return succeed(); };
    entries.EventKill = [](EVENT_HANDLE) { return succeed(); };
    entries.EventGetData = &eventData;
    entries.DSGetBufferInfo = &bufferInfo;

    stream.memory.clear();
    stream.announced = false;
    stream.named = nullptr;
    const uint32_t count = 1 + input.u8() % 4;
    const uint32_t payloadSize = input.le16();
    stream.script = input;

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
    while (stream.script.remaining() > 0) {
        TLFrameBufferPtr frame;
        if (!bridge.getNextBuffer(frame, 0))
            continue;
        require(frame && stream.named);
        uint8_t* image = nullptr;
        uint32_t bytes = 0;
        if (frame->getImageBuffer(image) && frame->getImageSize(bytes))
            require(bytes == 0 || within(Bytes(image, bytes), Bytes(*stream.named)));
        require(bridge.queueBuffer(frame));
    }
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
