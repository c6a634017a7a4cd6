// Plays the input as a GenTL producer that hands over a module's description: a byte of flags, the port's URL up to a
// line feed, then the port's bytes, which the description and every register read after it are read from. The
// producer may claim sizes that are not those of what it hands over. Whatever it does, the bridge reads and writes
// only within the buffers that it gave.

#include "Fuzz.h"
#include "foundation/utils/ByteReader.h"
#include "log/Log.h"
#include "transport/gentl/GenTLProtocolAdapter.h"
#include "transport/gentl/GenTLProxy.h"

#include <algorithm>
#include <cstring>

using namespace Korva;
using namespace Korva::KRGenTL;
using namespace GenTL;

namespace {

enum Flags : uint8_t { UrlSizeTooSmall = 1, UrlSizeTooLarge = 2, ShortPortReads = 4, InterfacePort = 8 };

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
    std::memcpy(buffer, producer.url.data(), producer.url.size());
    static_cast<char*>(buffer)[producer.url.size()] = '\0';
    // A producer may claim another size than it filled; the buffer is all that it may use.
    *size = producer.flags & UrlSizeTooSmall ? 1 : producer.flags & UrlSizeTooLarge ? *size + 4096 : needed;
    return GC_ERR_SUCCESS;
}

GC_ERROR readPort(PORT_HANDLE, uint64_t, void* buffer, size_t* size)
{
    const Bytes bytes = producer.port.bytes(std::min(*size, producer.port.remaining()));
    std::memcpy(buffer, bytes.data(), bytes.size());
    if (producer.flags & ShortPortReads)
        *size = bytes.size();
    return bytes.empty() ? GC_ERR_IO : GC_ERR_SUCCESS;
}

GC_ERROR writePort(PORT_HANDLE, uint64_t, const void*, size_t*)
{
    return GC_ERR_SUCCESS;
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
