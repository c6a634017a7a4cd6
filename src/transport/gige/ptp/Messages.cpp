#include "transport/gige/ptp/Messages.h"

#include "foundation/utils/ByteWriter.h"

namespace Korva::KRGenTL::Ptp {
namespace {

/// What all messages of one type have in their header.
struct Kind {
    uint8_t type;
    uint16_t length;
    uint8_t control;
    uint8_t logInterval;
};

constexpr uint8_t NoInterval = 0x7F;
constexpr Kind Sync{0, 44, 0, 0};
constexpr Kind DelayReq{1, 44, 1, NoInterval};
constexpr Kind FollowUp{8, 44, 2, 0};
constexpr Kind DelayResp{9, 54, 3, NoInterval};
constexpr Kind Announce{11, 64, 5, 1};

constexpr uint8_t TypeMask = 0x0F;
constexpr uint8_t Version = 2;
constexpr uint8_t DefaultDomain = 0;
constexpr uint16_t TwoStepFlag = 0x0200;
constexpr uint8_t InternalOscillator = 0xA0;
constexpr size_t HeaderSize = 34;
constexpr size_t TimestampSize = 10;

bool holds(ByteReader in, const Kind& kind)
{
    return in.remaining() >= kind.length && (in.u8() & TypeMask) == kind.type;
}

ByteWriter startMessage(const Kind& kind, PortIdentity source, uint16_t sequenceId, uint64_t correction = 0)
{
    ByteWriter out;
    out.u8(kind.type).u8(Version).be16(kind.length).u8(DefaultDomain).zeros(1).be16(TwoStepFlag);
    out.be64(correction).zeros(4).be64(source.clock).be16(source.number);
    out.be16(sequenceId).u8(kind.control).u8(kind.logInterval);
    return out;
}

void writeTimestamp(ByteWriter& out, Timestamp time)
{
    const auto second = std::chrono::floor<std::chrono::seconds>(time);
    const auto seconds = static_cast<uint64_t>(second.time_since_epoch().count());
    out.be16(static_cast<uint16_t>(seconds >> 32)).be32(static_cast<uint32_t>(seconds));
    out.be32(static_cast<uint32_t>((time - second).count()));
}

} // namespace

ClockIdentity clockIdentityOf(const MacAddress& mac)
{
    const std::array<uint8_t, 8> eui64{mac[0], mac[1], mac[2], 0xFF, 0xFE, mac[3], mac[4], mac[5]};
    return ByteReader(eui64).be64();
}

std::optional<Grandmaster> parseAnnounce(ByteReader in)
{
    if (!holds(in, Announce))
        return std::nullopt;
    in.skip(HeaderSize + TimestampSize);
    in.skip(3); // UTC offset, reserved
    return Grandmaster{.priority1 = in.u8(),
                       .clockClass = in.u8(),
                       .clockAccuracy = in.u8(),
                       .offsetScaledLogVariance = in.be16(),
                       .priority2 = in.u8(),
                       .identity = in.be64()};
}

std::optional<DelayRequest> parseDelayRequest(ByteReader in)
{
    if (!holds(in, DelayReq))
        return std::nullopt;
    DelayRequest request;
    in.skip(8); // type, version, length, domain, flags
    request.correction = in.be64();
    in.skip(4);
    request.source = {in.be64(), in.be16()};
    request.sequenceId = in.be16();
    return request;
}

Message buildAnnounce(PortIdentity source, uint16_t sequenceId, const Grandmaster& grandmaster)
{
    constexpr uint16_t utcOffset = 0;
    constexpr uint16_t stepsRemoved = 0;

    ByteWriter out = startMessage(Announce, source, sequenceId);
    out.zeros(TimestampSize).be16(utcOffset).zeros(1);
    out.u8(grandmaster.priority1).u8(grandmaster.clockClass).u8(grandmaster.clockAccuracy);
    out.be16(grandmaster.offsetScaledLogVariance).u8(grandmaster.priority2).be64(grandmaster.identity);
    return out.be16(stepsRemoved).u8(InternalOscillator).take();
}

Message buildSync(PortIdentity source, uint16_t sequenceId)
{
    return startMessage(Sync, source, sequenceId).zeros(TimestampSize).take();
}

Message buildFollowUp(PortIdentity source, uint16_t sequenceId, Timestamp syncSent)
{
    ByteWriter out = startMessage(FollowUp, source, sequenceId);
    writeTimestamp(out, syncSent);
    return out.take();
}

Message buildDelayResponse(PortIdentity source, const DelayRequest& request, Timestamp received)
{
    ByteWriter out = startMessage(DelayResp, source, request.sequenceId, request.correction);
    writeTimestamp(out, received);
    return out.be64(request.source.clock).be16(request.source.number).take();
}

} // namespace Korva::KRGenTL::Ptp
