// Plays the input as the CoaXPress SDK library's link events of a camera: each record is a byte that picks the kind
// (online, offline, link up), a byte with the call's result, then as many bytes as the SDK fills. Whatever the SDK
// hands over, the record is read within the buffer that was given to it, and the link speed is a text of that buffer.

#include "Fuzz.h"
#include "foundation/utils/ByteReader.h"
#include "log/Log.h"
#include "transport/coaxpress/CXPCameraProtocol.h"
#include "transport/coaxpress/CXPProxy.h"

#include <algorithm>
#include <cstring>

using namespace Korva;
using namespace Korva::KRGenTL;
using namespace GenTL;

namespace {

ByteReader events{nullptr, 0};
int eventHandles[3];
int device;
int interfaceHandle;

GC_ERROR registerEvent(EVENTSRC_HANDLE, EVENT_TYPE type, EVENT_HANDLE* handle)
{
    *handle = &eventHandles[static_cast<unsigned>(type) % 3];
    return GC_ERR_SUCCESS;
}

GC_ERROR unregisterEvent(EVENTSRC_HANDLE, EVENT_TYPE)
{
    return GC_ERR_SUCCESS;
}

/// The SDK writes at most the size that it is given.
GC_ERROR eventData(EVENT_HANDLE, void* buffer, size_t* size, uint64_t)
{
    const GC_ERROR result = events.remaining() > 0 && events.u8() % 4 == 3 ? GC_ERR_TIMEOUT : GC_ERR_SUCCESS;
    const Bytes bytes = events.bytes(std::min(*size, events.remaining()));
    std::memcpy(buffer, bytes.data(), bytes.size());
    *size = bytes.size();
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DUzEre::setLogLevel(DUzEre::Zovaze_zuder, 0);
    CXPCaptureCardProxy& sdk = CXPCaptureCardProxy::getInstance();
    sdk.GCRegisterEvent = &registerEvent;
    sdk.GCUnregisterEvent = &unregisterEvent;
    sdk.EventGetData = &eventData;
    // A camera whose device the card stack holds open already.
    const std::string key = "IF0#0";
    SDevHandleInfo held;
    held.ports[0].hDev = &device;
    sdk.setDevHandleInfo(&interfaceHandle, held);
    sdk.addHandle(key, &interfaceHandle);
    sdk.setDevLostControl(key, false);

    CXPCameraProtocol camera;
    require(camera.connectDevice(key));
    constexpr int32_t kinds[] = {CXPLinkEvent::Online, CXPLinkEvent::Offline, CXPLinkEvent::LinkUp};
    ByteReader input(data, size);
    while (input.remaining() > 0) {
        const int32_t kind = kinds[input.u8() % 3];
        events = input;
        CXPLinkRecord record;
        if (camera.getEventData(record, kind) == 0 && kind == CXPLinkEvent::LinkUp)
            require(record.speed.size() < 121 && record.speed.find('\0') == std::string::npos);
        input = events;
    }
    return 0;
}
