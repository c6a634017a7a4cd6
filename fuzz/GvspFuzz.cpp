// Plays the input to the reassembler as a stream: packets, passing time, and an application that takes frames and gives
// them back. No frame may hold a byte that no packet carried to that place, and no buffer may get lost.

#include "Fuzz.h"
#include "foundation/utils/ByteWriter.h"
#include "log/Log.h"
#include "transport/gev/Reassembler.h"
#include "transport/gige/filter/UdpDatagram.h"

#include <algorithm>
#include <map>

using namespace Korva;
using namespace Korva::KRGenTL;

namespace {

/// A datagram has memory of its own, so that the sanitizer sees a read past its end.
using Datagram = std::vector<uint8_t>;

Datagram takeDatagram(ByteReader& in)
{
    const size_t length = in.u8();
    const Bytes bytes = in.bytes(std::min(length, in.remaining()));
    return {bytes.begin(), bytes.end()};
}

class Stream final : Reassembler::Listener {
public:
    explicit Stream(ByteReader& in)
    {
        enum : uint8_t { Resend = 1, Compressed = 2, GivesUp = 4, Grows = 8, Limited = 16 };
        const uint8_t flags = in.u8();
        m_grows = flags & Grows;
        m_settings = {.packetSize = in.u8(),
                      .payloadSize = in.u8(),
                      .grabStrategy = in.u8() % 3u,
                      .resend = (flags & Resend) != 0,
                      .mayBeCompressed = (flags & Compressed) != 0};
        const uint32_t limit = flags & Limited ? 2 : Reassembler::noLimit;
        m_reassembler.setLimits({std::chrono::milliseconds(10), 2, (flags & GivesUp) != 0, limit, limit + 1});
        m_reassembler.start(m_settings);

        m_buffers.resize(in.u8() % 4, {Datagram(m_settings.payloadSize, 0xEE)});
        for (uint32_t id = 0; id < m_buffers.size(); ++id)
            m_reassembler.addBuffer({id, m_buffers[id].memory});
    }

    void receive(Bytes datagram)
    {
        const std::optional<Gvsp::Packet> packet = Gvsp::parsePacket(datagram);
        if (packet && packet->format == Gvsp::Format::payload && !packet->reportsError()) {
            m_carried.emplace(std::pair(packet->blockId, packet->packetId),
                              Datagram(packet->body.begin(), packet->body.end()));
        }
        m_reassembler.receive(datagram, m_now);
        m_reassembler.bytesAwaited();
    }

    void wait(std::chrono::milliseconds time)
    {
        m_reassembler.checkSilence(m_now += time);
        // A deadline that stays in the past would make the receiving thread spin.
        require(m_reassembler.silenceDeadline().value_or(Reassembler::TimePoint::max()) > m_now);
    }

    void beginFetch() { m_reassembler.beginFetch(); }

    void take()
    {
        if (m_reassembler.hasReady())
            requireIntact(m_taken.emplace_back(m_reassembler.takeReady()));
    }

    void giveBack()
    {
        for (const BlockBuffer& buffer : std::exchange(m_taken, {})) {
            requireIntact(buffer);
            m_reassembler.addBuffer(buffer);
        }
    }

    void restart()
    {
        m_reassembler.start(m_settings);
        m_carried.clear();
        require(m_reassembler.freeCount() + m_taken.size() == m_buffers.size());
    }

    uint32_t packetSize() const { return m_settings.packetSize; }

private:
    struct Buffer {
        Datagram memory;
        Datagram whenComplete;
    };

    void requireIntact(const BlockBuffer& buffer) const
    {
        require(std::ranges::equal(buffer.memory, m_buffers[buffer.id].whenComplete));
    }

    Reassembler::Room makeRoom(BlockBuffer& buffer, uint32_t, size_t offset, size_t length) override
    {
        constexpr size_t growth = 256;
        if (!m_grows)
            return Reassembler::Room::skipBytes;
        Datagram& memory = m_buffers[buffer.id].memory;
        if (offset + length > memory.size() + growth)
            return Reassembler::Room::dropPacket;
        memory.resize(memory.size() + growth, 0xEE);
        buffer.memory = memory;
        return Reassembler::Room::made;
    }

    void blockComplete(const Reassembler::CompleteBlock& block) override
    {
        Buffer& buffer = m_buffers[block.buffer.id];
        buffer.whenComplete = buffer.memory;
        if (!block.isWhole()) {
            require(!m_grows && block.needed > buffer.memory.size());
            return;
        }
        require(block.info.size <= buffer.memory.size());

        const size_t header = Gvsp::headerSize(Gvsp::parsePacket(block.leaderPacket).value().extendedIds);
        ByteReader frame(buffer.memory.data(), block.info.size);
        for (uint32_t id = 1; frame.remaining() > 0; ++id) {
            const Bytes piece = frame.bytes(std::min(m_settings.packetSize - header, frame.remaining()));
            const auto [first, end] = m_carried.equal_range({block.info.blockId, id});
            // The image may end within its last packet, whose further bytes are none of the frame's.
            require(std::any_of(first, end, [&](const auto& each) {
                return each.second.size() >= piece.size() &&
                       std::equal(piece.begin(), piece.end(), each.second.begin());
            }));
        }
    }

    void blockDropped(const DroppedBlock&) override {}

    bool requestResend(const ResendRequest& request) override
    {
        require(request.blockId != 0 && request.firstPacketId <= request.lastPacketId);
        return true;
    }

    Reassembler m_reassembler{*this};
    Reassembler::Settings m_settings;
    Reassembler::TimePoint m_now;
    bool m_grows = false; ///< as on the socket path; the driver's buffers keep their size
    std::vector<Buffer> m_buffers;
    std::vector<BlockBuffer> m_taken;
    std::multimap<std::pair<uint64_t, uint32_t>, Datagram> m_carried; ///< by block id and packet id
};

/// A packet from three bytes, so that one change to the input loses, doubles or misplaces it and leaves it well formed.
/// Its block id is near the wrap, and its image is `serial`-coloured and one pixel wide.
Datagram makePacket(ByteReader& in, uint32_t packetSize, uint8_t serial)
{
    enum : uint8_t { Trailer = 1, Short = 2, Extended = 4, Resent = 8 };
    const uint8_t flags = in.u8();
    const auto blockId = static_cast<uint16_t>(static_cast<int8_t>(in.u8()));
    const uint8_t packetId = in.u8();
    const Gvsp::Format format = packetId == 0     ? Gvsp::Format::leader
                                : flags & Trailer ? Gvsp::Format::trailer
                                                  : Gvsp::Format::payload;
    ByteWriter out;
    out.be16(flags & Resent ? Gvsp::Status::Resent : 0).be16(blockId);
    out.u8(static_cast<uint8_t>(format) | (flags & Extended ? 0x80 : 0)).be24(packetId);
    if (flags & Extended)
        out.be64(blockId).be32(packetId);

    constexpr uint32_t mono8 = 0x01080001;
    const uint32_t height = flags >> 4;
    if (format == Gvsp::Format::leader)
        out.be32(Gvsp::PayloadType::Image).be64(serial).be32(mono8).be32(1).be32(height).zeros(12);
    else if (format == Gvsp::Format::trailer)
        out.be32(Gvsp::PayloadType::Image).be32(height);
    else if (packetSize > out.size())
        out.bytes(Datagram(packetSize - out.size() - (flags & Short ? 1 : 0), serial));
    return {out.view().begin(), out.view().end()};
}

/// The Internet checksum, done the plain way.
uint16_t checksum(Bytes bytes, uint32_t sum = 0)
{
    for (size_t i = 0; i < bytes.size(); ++i)
        sum += i % 2 == 0 ? bytes[i] << 8 : bytes[i];
    while (sum > 0xFFFF)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}

/// An IP packet on its way through the filter driver. What passes must have sound checksums.
void receiveIpPacket(ByteReader& in, Stream& stream)
{
    enum : uint8_t { MendHeader = 1, ChecksumIsGood = 2 };
    enum Offset : size_t { HeaderChecksum = 10, Addresses = 12, UdpChecksum = 6, UdpPayload = 8 };
    constexpr uint32_t udpProtocol = 17;

    const uint8_t flags = in.u8();
    Datagram packet = takeDatagram(in);
    const Bytes header = ByteReader(packet).bytes((ByteReader(packet).u8() & 0x0F) * size_t{4});
    if (flags & MendHeader && header.size() > HeaderChecksum) {
        packet[HeaderChecksum] = packet[HeaderChecksum + 1] = 0;
        std::ranges::copy(ByteWriter().be16(checksum(header)).view(), &packet[HeaderChecksum]);
    }

    const auto datagram = Filter::parseUdpDatagram(packet, flags & ChecksumIsGood);
    if (!datagram)
        return;
    const size_t udpSize = UdpPayload + datagram->payload.size();
    require(checksum(header) == 0 && header.size() + udpSize <= packet.size());
    const Bytes udp = Bytes(packet).subspan(header.size(), udpSize);
    require(datagram->payload.data() == udp.data() + UdpPayload);
    if (!(flags & ChecksumIsGood) && ByteReader(udp.subspan(UdpChecksum)).be16() != 0) {
        const uint16_t addresses = ~checksum(header.subspan(Addresses, 8));
        require(checksum(udp, addresses + udpProtocol + static_cast<uint32_t>(udpSize)) == 0);
    }
    stream.receive(datagram->payload);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Writing a line for each bad packet would take most of the time.
    DUzEre::setLogLevel(DUzEre::Zovaze_zuder, 0);

    enum Step { MadePacket, RawPacket, IpPacket, Wait, BeginFetch, Take, GiveBack, Restart, StepCount };
    ByteReader in(data, size);
    Stream stream(in);
    for (uint8_t serial = 0; in.remaining() > 0; ++serial) {
        switch (in.u8() % StepCount) {
        case MadePacket: stream.receive(makePacket(in, stream.packetSize(), serial)); break;
        case RawPacket: stream.receive(takeDatagram(in)); break;
        case IpPacket: receiveIpPacket(in, stream); break;
        case Wait: stream.wait(std::chrono::milliseconds(in.u8())); break;
        case BeginFetch: stream.beginFetch(); break;
        case Take: stream.take(); break;
        case GiveBack: stream.giveBack(); break;
        case Restart: stream.restart(); break;
        }
    }
    stream.take();
    stream.giveBack();
    stream.restart();
    return 0;
}
