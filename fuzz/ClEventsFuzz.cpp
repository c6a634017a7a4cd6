// Plays the input as the CameraLink card's driver filling the event ring that its client shares with it: the ring's
// size, the buffer that the driver calls ready, then writes of its own anywhere in the ring's header and buffers. An
// event handed on lies within the buffer that holds it, whatever the driver wrote.

#include "Fuzz.h"
#include "foundation/utils/ByteReader.h"
#include "log/Log.h"
#include "transport/clcard/driver/ClCardCodes.h"
#include "transport/clcard/driver/ClCardContext.h"
#include "transport/common/driver/NotificationThread.h"

#include <cstring>

using namespace Korva;
using namespace Korva::KRGenTL;
using namespace Korva::KRGenTL::ClCard;

namespace {

/// Keeps the ring that the client hands over on opening the event channel, as the driver maps it.
class RingDevice final : public Platform::Device {
public:
    explicit RingDevice(uint8_t*& ring) : m_ring(ring) {}
    Platform::RequestResult request(uint32_t code, std::span<const uint8_t> in, std::span<uint8_t>,
                                    std::chrono::milliseconds) override
    {
        if (code == Code::OpenEvent)
            m_ring = const_cast<uint8_t*>(in.data());
        return Platform::RequestResult::done;
    }
    std::shared_ptr<const void> lentMemory() override { return nullptr; }

private:
    uint8_t*& m_ring;
};

template <class T>
T fieldOf(const uint8_t* memory, uint32_t offset)
{
    T value{};
    std::memcpy(&value, memory + offset, sizeof value);
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DUzEre::setLogLevel(DUzEre::Zovaze_zuder, 0);
    if (size < 4)
        return 0;
    ByteReader in(data, size);
    CLCardEventParam param{};
    param.bufferSize = in.le16() % (Ring::MaxBufferSize + 1);
    param.bufferCount = in.u8() % 8;
    const uint8_t ready = in.u8();

    static THandOutSet<SDriverLoan> handedOut;
    static CNotificationThread notifications("fuzz events", [](Bytes) {});
    uint8_t* ring = nullptr;
    ClCardContext context(1, std::make_unique<RingDevice>(ring), handedOut, notifications);
    if (context.openEvent(param) != PCIE_CL_OK || !ring)
        return 0;
    const uint32_t allocation = param.bufferSize + Ring::SlackBytes;
    std::vector<uint8_t*> buffers;
    for (uint32_t index = 0; index < param.bufferCount; ++index)
        buffers.push_back(reinterpret_cast<uint8_t*>(
            fieldOf<uint64_t>(ring, Ring::Entries + Ring::EntrySize * index + Ring::EntryAddress)));

    // Each write: where (0 the header, else a buffer), the offset there, and four bytes.
    while (in.remaining() >= 7) {
        const uint8_t target = in.u8();
        const uint16_t offset = in.le16();
        const Bytes value = in.bytes(4);
        uint8_t* memory = target == 0 ? ring : buffers[(target - 1) % buffers.size()];
        const uint32_t room = target == 0 ? Ring::Entries : allocation;
        std::memcpy(memory + offset % (room - 3), value.data(), 4);
    }
    std::memcpy(ring + Ring::Ready, &ready, 1);

    for (int round = 0; round < 2; ++round) {
        const auto named = fieldOf<uint32_t>(ring, Ring::Ready);
        CLCardEventBuffer event{};
        if (context.getEvent(event, std::chrono::milliseconds(0)) != PCIE_CL_OK)
            break;
        require(named >= 1 && named <= buffers.size());
        const uint8_t* holder = buffers[named - 1];
        require(event.data == holder + Ring::BufferData);
        require(event.length <= allocation - Ring::BufferData);
        context.queueEvent();
    }
    return 0;
}
