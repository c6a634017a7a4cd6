/*
 * Plays the computer that controls a camera, over plain sockets: requests and acknowledgements on
 * `control`, messages on `events`, pictures on `stream`. A test builds a Bench, calls open() so
 * that the camera sends to these sockets, and then reads packets or whole frames. ask() pairs its
 * request with the next datagram, so no earlier acknowledgement may be left unread. A wait that
 * outlasts Patience throws from value().
 */
#pragma once

#include "sim/Rig.h"

#include <gtest/gtest.h>

namespace Sim {

constexpr std::chrono::seconds Patience(20);

struct Acknowledge {
    uint16_t status = 0;
    uint16_t code = 0;
    uint16_t id = 0;
    Bytes payload;
};

struct StreamPacket {
    uint16_t status = 0;
    uint64_t blockId = 0;
    uint8_t format = 0;
    uint32_t id = 0;
    Bytes data;
};

/// The least that can drive a camera from plain sockets.
class Host {
public:
    /// `eventsPort` 0: one that the kernel picks.
    Host(const Link& link, const Camera& camera, uint16_t eventsPort = 0)
        : address(ipv4(link.hostAddress())), target{ipv4(camera.address()), ControlPort}, events{{address, eventsPort}}
    {}

    void send(uint16_t code, const Bytes& payload, uint8_t flags = Flag::Acknowledge)
    {
        // `id` goes up before it is written, so it still names this request when ask() compares
        // the answer.
        control.send(target, Writer().u8(0x42).u8(flags).u16(code).u16(payload.size()).u16(++id).bytes(payload).take());
    }

    Acknowledge receive()
    {
        const Bytes bytes = control.receive(Patience).value().bytes;
        EXPECT_EQ(get16(bytes, 4), bytes.size() - 8);
        return {get16(bytes, 0), get16(bytes, 2), get16(bytes, 6), Bytes(bytes.begin() + 8, bytes.end())};
    }

    Acknowledge ask(uint16_t code, const Bytes& payload, uint8_t flags = Flag::Acknowledge)
    {
        send(code, payload, flags);
        const Acknowledge answer = receive();
        EXPECT_EQ(answer.id, id);
        return answer;
    }

    uint32_t read(uint32_t at) { return get32(ask(Code::ReadRegister, Writer().u32(at).take()).payload, 0); }

    uint16_t write(uint32_t at, uint32_t value)
    {
        return ask(Code::WriteRegister, Writer().u32(at).u32(value).take()).status;
    }

    std::string readMemory(uint32_t at, uint32_t size)
    {
        std::string text;
        while (text.size() < size) {
            // Whole words, at most 512 bytes at a time: a `size` of 10 asks for 12, and the last
            // line cuts the surplus.
            const size_t piece = std::min<size_t>(512, (size - text.size() + 3) & ~3u);
            const Acknowledge answer = ask(Code::ReadMemory, Writer().u32(at + text.size()).u32(piece).take());
            if (answer.status != Status::Success)
                return {};
            text.append(answer.payload.begin() + 4, answer.payload.end());
        }
        return text.substr(0, size);
    }

    /// Takes control, which then never expires, and opens both channels.
    void open()
    {
        const std::pair<uint32_t, uint32_t> writes[] = {
            {Reg::Privilege, Bit::ControlAccess}, {Reg::HeartbeatTimeout, 600'000},
            {Reg::StreamAddress, address},        {Reg::StreamPort, stream.local().port},
            {Reg::MessageAddress, address},       {Reg::MessagePort, events.local().port}};
        // A failed assertion leaves open() only; the calling test goes on.
        for (auto [at, value] : writes)
            ASSERT_EQ(write(at, value), Status::Success);
    }

    void askAgain(uint64_t blockId, uint32_t first, uint32_t last, bool extended = false)
    {
        Writer payload;
        // An extended block id does not fit the 16-bit field, which then holds 0, and follows the
        // packet range as 64 bits.
        payload.u16(0).u16(extended ? 0 : blockId).u32(first).u32(last);
        if (extended)
            payload.u64(blockId);
        // Asks for no acknowledgement: the answer comes as packets on `stream`, so receive() must
        // not follow.
        send(Code::PacketResend, payload.take(), extended ? Flag::ExtendedId : 0);
    }

    StreamPacket nextPacket() const
    {
        const Bytes bytes = stream.receive(Patience).value().bytes;
        // Byte 4 holds the format in its low half and the extended form in its top bit: 0x83 is
        // format 3 behind a 20-byte header, 0x03 the same behind 8 bytes.
        const uint8_t format = bytes.at(4) & 0x0F;
        if (bytes[4] & 0x80)
            return {get16(bytes, 0), getBig(bytes, 8, 8), format, get32(bytes, 16),
                    Bytes(bytes.begin() + 20, bytes.end())};
        return {get16(bytes, 0), get16(bytes, 2), format, get32(bytes, 4) & 0xFFFFFF,
                Bytes(bytes.begin() + 8, bytes.end())};
    }

    /// The next frame of an undisturbed stream.
    Frame nextFrame() const
    {
        const StreamPacket leader = nextPacket();
        EXPECT_EQ(leader.format, 1);
        Frame frame{.blockId = leader.blockId,
                    .timestamp = getBig(leader.data, 4, 8),
                    .payloadType = get16(leader.data, 2),
                    .pixelFormat = get32(leader.data, 12),
                    .width = get32(leader.data, 16),
                    .height = get32(leader.data, 20)};
        for (uint32_t expected = 1;; ++expected) {
            const StreamPacket packet = nextPacket();
            EXPECT_EQ(std::pair(packet.blockId, packet.id), std::pair(frame.blockId, expected));
            // The trailer's id has been checked by now too, so a lost last data packet is noticed.
            if (packet.format != 3)
                return frame;
            frame.payload.insert(frame.payload.end(), packet.data.begin(), packet.data.end());
        }
    }

    // Declared before the sockets, because `events` and `control` are bound to it as they are
    // initialised.
    const uint32_t address;
    Endpoint target;
    uint16_t id = 0;
    Socket events; ///< first, so that a port that it names is not given to another of these
    Socket control{{address, 0}};
    Socket stream{{0, 0}};
};

/// One camera and a host that has not yet spoken to it.
struct Bench {
    explicit Bench(CameraConfig config = {}, LinkConfig linkConfig = {}, uint16_t hostEventsPort = 0)
        : link(rig.addLink(std::move(linkConfig))), camera(rig.addCamera(std::move(config))),
          host(link, camera, hostEventsPort)
    {}

    // Declared first: the others are made from it, and it is destroyed after the host's sockets.
    Rig rig;
    Link& link;
    Camera& camera;
    Host host;
};

} // namespace Sim
