// Makes one kind of request, and plays the input as the device's answers; or reads the input as an event message. A
// read that succeeds must owe nothing to what its buffer held before, and an event must lie within its datagram.

#include "Fuzz.h"
#include "log/Log.h"
#include "transport/gev/Description.h"

#include <algorithm>

using namespace Korva;
using namespace Korva::KRGenTL;
using namespace std::chrono_literals;

namespace {

/// Each answer follows a byte of flags and a byte with its length. No time passes.
class ScriptedDevice final : public IGvcpLink {
public:
    explicit ScriptedDevice(ByteReader script) : m_script(script) {}

    bool send(Bytes datagram) override
    {
        require(datagram.size() >= HeaderSize && datagram.size() <= Gvcp::MaxPacketSize);
        std::copy_n(&datagram[IdOffset], m_id.size(), m_id.begin());
        return true;
    }

    std::optional<Bytes> receive(MutableBytes buffer, std::chrono::microseconds timeout) override
    {
        enum : uint8_t { RightId = 1, Waiting = 2, Padded = 4, Silence = 8 };
        const uint8_t flags = ByteReader(m_script).u8();
        if (m_script.remaining() == 0 || (timeout == 0us && !(flags & Waiting)))
            return std::nullopt;
        m_script.skip(1);
        if (flags & Silence)
            return std::nullopt;

        const size_t length = m_script.u8();
        const Bytes bytes = m_script.bytes(std::min(length, m_script.remaining()));
        // At the buffer's end, where a read past the datagram is a read past the buffer.
        const MutableBytes datagram = buffer.last(flags & Padded ? Gvcp::MaxPacketSize : bytes.size());
        std::fill(std::ranges::copy(bytes, datagram.begin()).out, datagram.end(), 0);
        if (flags & RightId && datagram.size() >= HeaderSize)
            std::ranges::copy(m_id, &datagram[IdOffset]);
        return datagram;
    }

private:
    static constexpr size_t HeaderSize = 8;
    static constexpr size_t IdOffset = 6;

    ByteReader m_script;
    std::array<uint8_t, 2> m_id{};
};

void requireConsistent(CGigEProtocol::Result result, size_t total)
{
    require(result ? result.completed == total : result.completed < total);
}

/// `read` gets a protocol and the values to fill.
template <class Value>
void checkRead(ByteReader script, size_t count, auto read)
{
    const auto valuesRead = [&](Value old) {
        ScriptedDevice device(script);
        CGigEProtocol protocol(device);
        std::vector<Value> values(count, old);
        const CGigEProtocol::Result result = read(protocol, values);
        requireConsistent(result, count);
        values.resize(result.completed);
        return values;
    };
    require(valuesRead(0x00) == valuesRead(0xFF));
}

void checkDownload(CGigEProtocol& protocol)
{
    const DescriptionDownload download = downloadDescription(protocol);
    if (download.failure == DescriptionDownload::Failure::none)
        require(download.content.size() == size_t{download.location.length} + 4 && download.content.back() == 0);
}

void checkEvents(Bytes datagram)
{
    const auto message = Gvcp::parseEventMessage(datagram);
    if (!message)
        return;
    for (const SEventParam& event : message->events) {
        const size_t offset = static_cast<size_t>(event.data - datagram.data());
        require(offset <= datagram.size() && std::max(event.dataLength, event.eventSize) <= datagram.size() - offset);
        require(event.headerSize <= event.eventSize);
    }

    ByteWriter out;
    Gvcp::encodeEventAcknowledge(out, *message);
    require(Gvcp::parseAcknowledge(out.view()).value().answers(message->command, message->id));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Writing a line for each retry would take most of the time.
    DUzEre::setLogLevel(DUzEre::Zovaze_zuder, 0);

    enum Kind { ReadRegisters, ReadMemory, WriteRegisters, WriteMemory, Discover, ForceIp, Download, Event, KindCount };
    ByteReader in(data, size);
    const int kind = in.u8() % KindCount;
    const size_t count = in.u8() % Gvcp::MaxRegisterWrites + 1;
    constexpr size_t pieceSize = 16;

    ScriptedDevice device(in);
    CGigEProtocol protocol(device);
    std::vector<CTLInfo> devices;
    switch (kind) {
    case ReadRegisters:
        checkRead<uint32_t>(in, count, [&](CGigEProtocol& reader, std::span<uint32_t> values) {
            return reader.readReg(std::vector<uint32_t>(count), values);
        });
        break;
    case ReadMemory:
        checkRead<uint8_t>(in, count, [&](CGigEProtocol& reader, MutableBytes bytes) {
            return reader.readMemory(0, bytes, pieceSize);
        });
        break;
    case WriteRegisters: requireConsistent(protocol.writeReg(std::vector<Gvcp::RegisterWrite>(count)), count); break;
    case WriteMemory: requireConsistent(protocol.writeMemory(0, std::vector<uint8_t>(count), pieceSize), count); break;
    case Discover: protocol.discoveryDeviceList({}, 0us, devices); break;
    case ForceIp: protocol.forceIpAddress(device, {}, {}); break;
    case Download: checkDownload(protocol); break;
    case Event: checkEvents(in.rest()); break;
    }
    return 0;
}
