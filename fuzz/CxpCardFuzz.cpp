// Plays the input as the CoaXPress SDK library's data stream of a card's port: a byte of flags, a byte with the number
// of frames that the core queues, two with the payload size, then the events of new buffers, each naming a buffer,
// followed by the answers to the questions about it. The SDK may claim sizes that are not those of what it hands
// over. Whatever it does, the card's stream reads and writes only within the buffers that the SDK gave, and a frame
// that it hands out lies within the buffer that the event names.

#include "Fuzz.h"
#include "Producer.h"
#include "foundation/utils/ByteReader.h"
#include "log/Log.h"
#include "transport/coaxpress/CXPCardDevice.h"
#include "transport/coaxpress/CXPCardStream.h"
#include "transport/coaxpress/CXPFrameBuffers.h"
#include "transport/coaxpress/CXPProxy.h"

using namespace Korva;
using namespace Korva::KRGenTL;
using namespace Korva::KRGenTL::Fuzzing;

namespace {

enum Flags : uint8_t {
    BaseOnlyOnDelivery = 1, ///< the buffer's address is not known when it is announced
    BaseNever = 2,          ///< nor later
};

int interfaceHandle;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DUzEre::setLogLevel(DUzEre::Zovaze_zuder, 0);
    ByteReader input(data, size);
    const uint8_t flags = input.u8();
    const uint32_t frames = 1 + input.u8() % 4;
    const uint32_t payloadSize = input.le16();
    using Base = ProducerStream::Base;
    ProducerStream& sdkStream = producerStream;
    sdkStream.reset(input, flags & BaseNever            ? Base::Never
                           : flags & BaseOnlyOnDelivery ? Base::OnlyOnDelivery
                                                        : Base::Known);

    CXPCaptureCardProxy& sdk = CXPCaptureCardProxy::getInstance();
    playDataStream(sdk);
    // A port whose device and data stream the card stack holds open already.
    const std::string key = "IF0#0";
    SDevHandleInfo held;
    held.ports[0].hDS = &sdkStream.handle;
    held.ports[0].evt = &sdkStream.event;
    sdk.setDevHandleInfo(&interfaceHandle, held);
    sdk.addHandle(key, &interfaceHandle);

    CTLInfo info;
    info.addMeta("Interface And Port ID", key);
    CXPCaptureCardDevice device(info, nullptr);
    CXPCaptureCardStream stream(0);
    stream.setDevice(&device);
    require(stream.init());
    stream.setPayLoadSize(payloadSize);
    // The core queues its frames before the start: they make the number of buffers announced.
    for (uint32_t index = 0; index < frames; ++index)
        require(stream.queueBuffer(TLFrameBufferPtr(new CXPCaptureCardFrameBuffer(nullptr))));
    if (!stream.acquisitionStart(0))
        return 0;
    require(sdkStream.memory.size() == frames);
    sdkStream.announced = true;
    takeEveryFrame(stream);
    stream.acquisitionStop();
    stream.setDevice(nullptr);
    return 0;
}
