// Plays the input as a camera's answers to GenCP reads and writes, packet by packet on each link's row of parameters,
// and as one byte stream cut into packets. Nothing may be read or written outside a packet, and no packet handed on
// may be larger than its buffer.

#include "Scripted.h"
#include "log/Log.h"
#include "transport/common/GenCp.h"

#include <algorithm>
#include <array>

using namespace Korva;
using namespace Korva::KRGenTL;
using namespace std::chrono_literals;

namespace {

/// Each answer follows a byte of flags and a byte with its length. No time passes.
class ScriptedCamera final : public GenCp::ILink {
public:
    explicit ScriptedCamera(ByteReader script) : m_script(script) {}

    int32_t send(Bytes packet, std::chrono::milliseconds) override
    {
        require(packet.size() >= GenCp::HeaderSize && packet.size() <= GenCp::HeaderSize + 8 + GenCp::MaxExchangeData);
        m_requestId = ByteReader(packet.subspan(14)).be16();
        return 0;
    }

    Received receive(MutableBytes buffer, size_t, std::chrono::milliseconds) override
    {
        enum : uint8_t { Silence = 4 };
        if (m_script.remaining() < 2)
            return {-10004};
        const uint8_t flags = m_script.u8();
        const size_t length = m_script.u8() * 8u;
        if (flags & Silence)
            return {-10004};
        const Bytes bytes = m_script.bytes(std::min(length, m_script.remaining()));
        // At the buffer's end, where a read past the packet is a read past the buffer.
        const MutableBytes packet = buffer.last(bytes.size());
        std::ranges::copy(bytes, packet.begin());
        Fuzzing::mend(packet, flags, m_requestId);
        // The buffer's start is outside the packet, so the engine must not read it.
        return {0, packet.size()};
    }

    void discard(size_t, std::chrono::milliseconds) override {}

private:
    ByteReader m_script;
    uint16_t m_requestId = 0;
};

/// The whole input as the bytes of a serial line.
class ScriptedStream final : public GenCp::IByteStream {
public:
    explicit ScriptedStream(ByteReader bytes) : m_bytes(bytes) {}

    int32_t write(Bytes, std::chrono::milliseconds) override { return 0; }
    int32_t read(MutableBytes buffer, std::chrono::milliseconds) override
    {
        if (m_bytes.remaining() < buffer.size())
            return -10004;
        std::ranges::copy(m_bytes.bytes(buffer.size()), buffer.begin());
        return 0;
    }
    size_t readSome(MutableBytes buffer, std::chrono::milliseconds) override
    {
        const Bytes some = m_bytes.bytes(std::min(buffer.size(), m_bytes.remaining()));
        std::ranges::copy(some, buffer.begin());
        return some.size();
    }

private:
    ByteReader m_bytes;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DUzEre::setLogLevel(DUzEre::Zovaze_zuder, 0);
    ByteReader input(data, size);
    const uint8_t selector = input.u8();

    // Each link's row, and a serial line at 9600 baud, whose pieces are halved.
    GenCp::Parameters slowLine = GenCp::Rows::serialLine;
    slowLine.pieceSize = 500;
    const GenCp::Parameters rows[] = {GenCp::Rows::cardChannel, GenCp::Rows::serialLine, slowLine, GenCp::Rows::pcie};

    ScriptedCamera camera(input);
    GenCp::RequestIds ids(selector);
    GenCp::Engine engine(camera, ids, rows[selector & 3]);
    // Up to more than two pieces of every row.
    std::array<uint8_t, 1200> buffer{};
    const size_t length = 1 + (selector >> 2 & 31) * 37;
    if (selector & 0x80) {
        engine.write(0x1000, Bytes(buffer).first(length));
    } else {
        std::ranges::fill(buffer, 0xA5);
        engine.read(0x1000, MutableBytes(buffer).first(length));
    }

    ScriptedStream stream(ByteReader(data, size));
    GenCp::StreamLink link(stream);
    std::array<uint8_t, GenCp::ReceiveBufferSize> packet{};
    for (int i = 0; i < 8; ++i) {
        const GenCp::ILink::Received received = link.receive(packet, 20, 0ms);
        if (received.code != 0)
            break;
        require(received.size >= GenCp::HeaderSize && received.size <= packet.size());
        GenCp::checkAck(Bytes(packet).first(received.size), 0, GenCp::Id::readMemAck);
    }
    return 0;
}
