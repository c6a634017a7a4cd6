/*
 * Builds GenCP command packets, checks the packets that come back, and carries register reads and
 * writes over a link. A transfer is cut into pieces, each a command with a request id of its own,
 * which exchange() follows until its acknowledge is accepted, the device returns a status or the
 * attempts run out. The engine's mutex is held for the whole transfer, which guards the receive
 * buffer and keeps the pieces of two threads apart. The text tables decide only what is logged,
 * not what the exchange does.
 */
#include "transport/common/GenCp.h"

#include "transport/common/FamilyLine.h"

#include <algorithm>

namespace Korva::KRGenTL::GenCp {

namespace {

using std::chrono::milliseconds;

/// The checksums cover the channel id and what follows it.
constexpr size_t ChecksumStart = 6;
// The channel id, flags, command id, length and request id, two bytes each; starting at byte 6,
// the span ends at byte 16, where the SCD begins.
constexpr size_t CcdSpan = 10;
constexpr milliseconds PendingMargin{10};

void putBe16(MutableBytes packet, size_t offset, uint16_t value)
{
    packet[offset] = static_cast<uint8_t>(value >> 8);
    packet[offset + 1] = static_cast<uint8_t>(value);
}

/// Fills the prefix of a packet whose CCD and SCD stand in place.
std::vector<uint8_t> finish(ByteWriter& out)
{
    std::vector<uint8_t> packet = out.take();
    putBe16(packet, 0, Preamble);
    // The channel goes in before the checksums, as both cover it. The checksum fields lie in front
    // of the covered bytes, so neither changes the other.
    putBe16(packet, 6, 0);
    putBe16(packet, 2, checksum(Bytes(packet).subspan(ChecksumStart, CcdSpan)));
    putBe16(packet, 4, checksum(Bytes(packet).subspan(ChecksumStart)));
    return packet;
}

// The eight zeros hold the place of the preamble, both checksums and the channel, which finish()
// writes once the SCD has been appended. The length is narrowed to 16 bits, and has to equal the
// number of bytes that the caller then appends.
ByteWriter commandHeader(Id id, size_t scdLength, uint16_t requestId)
{
    ByteWriter out;
    out.zeros(8).be16(CommandFlags).be16(static_cast<uint16_t>(id)).be16(static_cast<uint16_t>(scdLength));
    out.be16(requestId);
    return out;
}

/// The u16 of a pending acknowledge's SCD that gives the new time-out.
milliseconds pendingTimeout(Bytes packet)
{
    ByteReader in(packet.subspan(HeaderSize));
    in.skip(2);
    return milliseconds(in.be16());
}

} // namespace

// Adds big-endian 16-bit words, an odd last byte counting as the high half of a word, and inverts
// the sum. The bytes 01 02 03 give 0x0102 + 0x0300 = 0x0402, and so 0xFBFD.
uint16_t checksum(Bytes bytes)
{
    uint32_t sum = 0;
    for (size_t i = 0; i < bytes.size(); i += 2)
        sum += uint32_t{bytes[i]} << 8 | (i + 1 < bytes.size() ? bytes[i + 1] : 0u);
    // Carries are folded back in twice, since the first fold can carry again: 0x1FFFF becomes
    // 0x10000 and then 0x10001, of which the low 16 bits count.
    sum = (sum >> 16) + (sum & 0xFFFF);
    sum += sum >> 16;
    return static_cast<uint16_t>(~sum);
}

std::optional<Header> parseHeader(Bytes packet)
{
    ByteReader in(packet);
    Header header;
    header.preamble = in.be16();
    header.ccdChecksum = in.be16();
    header.scdChecksum = in.be16();
    header.channel = in.be16();
    header.flagsOrStatus = in.be16();
    header.id = in.be16();
    header.length = in.be16();
    header.requestId = in.be16();
    return in.overran() ? std::nullopt : std::optional(header);
}

std::vector<uint8_t> readMemCommand(uint64_t address, uint16_t count, uint16_t requestId)
{
    ByteWriter out = commandHeader(Id::readMem, 12, requestId);
    out.be64(address).be16(0).be16(count);
    return finish(out);
}

std::vector<uint8_t> writeMemCommand(uint64_t address, Bytes data, uint16_t requestId)
{
    ByteWriter out = commandHeader(Id::writeMem, data.size() + 8, requestId);
    out.be64(address).bytes(data);
    return finish(out);
}

namespace {

/// Both checksums over the length that the header gives, which must lie within the packet.
int32_t checksumsOf(Bytes packet, const Header& header)
{
    // The length is the sender's claim, so it is compared with what has arrived before anything is
    // cut out of the packet. An SCD of 4 bytes gives a span of 14 and needs a packet of 20; bytes
    // behind that are ignored.
    const size_t span = CcdSpan + header.length;
    if (ChecksumStart + span > packet.size())
        return Code::BadPacket;
    if (checksum(packet.subspan(ChecksumStart, CcdSpan)) != header.ccdChecksum ||
        checksum(packet.subspan(ChecksumStart, span)) != header.scdChecksum)
        return Code::BadPacket;
    return Code::Ok;
}

} // namespace

// Compares the header's fields first and the checksums last, so a damaged packet may be refused
// for a wrong field before its checksums are looked at. A pending acknowledge passes whatever
// command was sent, and stays marked as pending when its checksums are wrong, which exchange()
// needs to go on waiting.
AckCheck checkAck(Bytes packet, uint16_t requestId, Id expected)
{
    const std::optional<Header> header = parseHeader(packet);
    if (!header || header->preamble != Preamble)
        return {Code::BadPrefix, false, Cause::preamble};
    if (header->channel != 0)
        return {Code::BadPrefix, false, Cause::channel};
    if (header->requestId != requestId)
        return {Code::BadRequestId, false, Cause::requestId};
    const bool pending = header->id == static_cast<uint16_t>(Id::pendingAck);
    if (!pending && header->id != static_cast<uint16_t>(expected))
        return {Code::BadAcknowledge, false, Cause::acknowledgeId};
    const int32_t code = checksumsOf(packet, *header);
    return {code, pending, code == Code::Ok ? Cause::none : Cause::checksums};
}

// An event answers no command, so its ids are not compared, nor is its channel; the preamble and
// both checksums must be right.
AckCheck checkEvent(Bytes packet)
{
    const std::optional<Header> header = parseHeader(packet);
    if (!header || header->preamble != Preamble)
        return {Code::BadPrefix, false, Cause::preamble};
    const int32_t code = checksumsOf(packet, *header);
    return {code, false, code == Code::Ok ? Cause::none : Cause::checksums};
}

// The lock keeps two users of the counter from drawing the same id. After 0xFFFF the count goes on
// at 0x1001, so a wrap does not come back to the lower ids.
uint16_t RequestIds::next()
{
    const std::lock_guard lock(m_mutex);
    const uint16_t id = m_next;
    m_next = id == 0xFFFF ? 0x1001 : static_cast<uint16_t>(id + 1);
    return id;
}

int32_t StreamLink::send(Bytes packet, milliseconds timeout)
{
    return m_stream.write(packet, timeout);
}

// Reads the header by itself to learn how long the SCD is, then just that many bytes, so that
// nothing of a following packet is consumed. The buffer must hold at least a header.
ILink::Received StreamLink::receive(MutableBytes buffer, size_t /*expected*/, milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    if (const int32_t code = m_stream.read(buffer.first(HeaderSize), timeout))
        return {code};
    const size_t length = parseHeader(buffer)->length;
    // An SCD too long for the buffer is read away, so that the next read can start at a header.
    // The result is Ok with the header alone, which checkAck() then refuses, because the length in
    // it goes beyond the packet.
    if (HeaderSize + length > buffer.size()) {
        discard(length, timeout);
        return {Code::Ok, HeaderSize};
    }
    // Both reads share one deadline. Rounding up keeps a remainder below a millisecond from
    // becoming 0, and a deadline already passed gives 0 rather than a negative time.
    const auto left = std::chrono::ceil<milliseconds>(deadline - std::chrono::steady_clock::now());
    if (const int32_t code = m_stream.read(buffer.subspan(HeaderSize, length), std::max(left, milliseconds(0))))
        return {code};
    return {Code::Ok, HeaderSize + length};
}

// Ends at the first of three things: maxBytes thrown away, the wait used up, or a read that brings
// nothing.
void StreamLink::discard(size_t maxBytes, milliseconds wait)
{
    std::array<uint8_t, 512> sink{};
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (maxBytes > 0) {
        const auto left = std::chrono::ceil<milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left <= milliseconds(0))
            return;
        const size_t got = m_stream.readSome(MutableBytes(sink).first(std::min(maxBytes, sink.size())), left);
        if (got == 0)
            return;
        maxBytes -= got;
    }
}

namespace Texts {

#define QX_GENCP_CHECK_FAILED                                                                                          \
    "addr(0x%" PRIx64 ") checkAckHeader failed! result=[%d].preamble[0x%x] CCDCRC[0x%x] SCDCRC[0x%x] iCmdID[0x%x] "    \
    "channelID[0x%x]"

/// The engine's own words say nothing of the direction.
constexpr DirectionTexts plainDirection{.retry = "memory(0x%" PRIx64 ") answer failed! Retry (%u) times.",
                                        .resend = nullptr,
                                        .sendFailed = "send address(0x%" PRIx64 ") size %lld %u error",
                                        .sendRefused = nullptr,
                                        .sent = nullptr,
                                        .receiveFailed = "receive address(0x%" PRIx64 ") size %lld Timeout %u error",
                                        .receiveRefused = nullptr,
                                        .pending = "receive pending timeout %u acknowledge"};

// With no causes and no answer lines, a refused packet is reported by checkFailed alone.
// exchange() passes the arguments of each line in a fixed order, so a format may leave out
// arguments at the end but none in the middle.
const ExchangeTexts plain{
    .read = plainDirection,
    .write = plainDirection,
    .checkFailed = QX_GENCP_CHECK_FAILED ".",
    .status = "stHeader.iStatusCode[0x%x] failed.",
    .answerPrefix = nullptr,
    .answerFields = nullptr,
    .causes = nullptr,
};

/// The capture cards name each refusal.
constexpr CauseTexts cardCauses{
    .preamble = "preamble %u",
    .channel = "channelID %u",
    .requestId = "reqid 0x%x nRequestId 0x%x",
    .pendingAndId = "isPendingAck[%d] cmd %u cmd id %u",
    .acknowledgeId = nullptr,
    .checksums = "invalid packet recv CCD 0x%X SCD 0x%X check CCD 0x%X SCD 0x%X",
};

const ExchangeTexts clCard{
    .read = {.retry = "readMemory(0x%" PRIx64 ") answer failed! Retry (%u) times.",
             .resend = nullptr,
             .sendFailed = "PCIE_CL_writeRegister address(0x%" PRIx64 ") size %lld %u error",
             .sendRefused = nullptr,
             .sent = nullptr,
             .receiveFailed = "PCIE_CL_readRegister address(0x%" PRIx64 ") size %lld Timeout %u error",
             .receiveRefused = nullptr,
             .pending = "receive panding timeout  %u acknowledge"},
    .write = {.retry = "writeMemory(0x%" PRIx64 ") answer failed! Retry (%u) times.",
              .resend = nullptr,
              .sendFailed = "PCIE_CL_writeRegister address(0x%" PRIx64 ") size %lld Timeout %u error",
              .sendRefused = nullptr,
              .sent = nullptr,
              .receiveFailed = "PCIE_CL_readRegister address(0x%" PRIx64 ") size %lld Timeout %u  error",
              .receiveRefused = nullptr,
              .pending = "receive panding timeout  %u acknowledge"},
    .checkFailed = QX_GENCP_CHECK_FAILED ".",
    .status = "stHeader.iStatusCode[0x%x] falied.",
    .answerPrefix = "preamble[0x%x] CCDCRC[0x%x] SCDCRC[0x%x] channelID[0x%x]",
    .answerFields = "iStatusCode[0x%x] iCmdID[0x%x] iLength[0x%x] iAckID[0x%x]",
    .causes = &cardCauses,
};

/// A failed read of a write's acknowledge has no words of its own, and takes those of a read.
const ExchangeTexts gigeCard{
    .read = {.retry = "readMemory(0x%" PRIx64 ") answer failed! Retry (%u) times.",
             .resend = nullptr,
             .sendFailed = "PCIE_GIGE_writeRegister address(0x%" PRIx64 ") size %lld %u error",
             .sendRefused = nullptr,
             .sent = nullptr,
             .receiveFailed = "PCIE_GIGE_readRegister address(0x%" PRIx64 ") size %lld Timeout %u error",
             .receiveRefused = nullptr,
             .pending = "receive panding timeout  %u acknowledge"},
    .write = {.retry = "writeMemory(0x%" PRIx64 ") answer failed! Retry (%u) times.",
              .resend = nullptr,
              .sendFailed = "PCIE_GIGE_writeRegister address(0x%" PRIx64 ") size %lld Timeout %u error",
              .sendRefused = nullptr,
              .sent = nullptr,
              .receiveFailed = "PCIE_GIGE_readRegister address(0x%" PRIx64 ") size %lld Timeout %u error",
              .receiveRefused = nullptr,
              .pending = "receive panding timeout  %u acknowledge"},
    .checkFailed = QX_GENCP_CHECK_FAILED ".",
    .status = "stHeader.iStatusCode[0x%x] falied.",
    .answerPrefix = nullptr,
    .answerFields = nullptr,
    .causes = &cardCauses,
};

/// A resend comes after the retry line of its attempt.
const ExchangeTexts cardCameraLine{
    .read = {.retry = "receive clSerialRead(0x%" PRIx64 ") answer failed! Retry (%u) times.",
             .resend = "clSerialWrite(0x%" PRIx64 ") answer failed! Retry (%u) times.",
             .sendFailed = nullptr,
             .sendRefused = "clSerialWrite is failed.",
             .sent = nullptr,
             .receiveFailed = nullptr,
             .receiveRefused = "result[%d] clSerialRead(0x%" PRIx64 ") failed",
             .pending = "PendingAck continue."},
    .write = {.retry = "receive clSerialRead(0x%" PRIx64 ") answer failed! Retry (%u) times.",
              .resend = "clSerialWrite(0x%" PRIx64 ") answer failed! Retry (%u) times.",
              .sendFailed = nullptr,
              .sendRefused = "clSerialWrite is failed! result=[%d]",
              .sent = nullptr,
              .receiveFailed = nullptr,
              .receiveRefused = "result=[%d]. clSerialRead(0x%" PRIx64 ") is failed! ",
              .pending = "PendingAck"},
    .checkFailed = QX_GENCP_CHECK_FAILED,
    .status = "stHeader.iStatusCode[0x%x] is failed.",
    .answerPrefix = nullptr,
    .answerFields = nullptr,
    .causes = nullptr,
};

/// The PCIe camera names each refusal but the exchange logs none of its own; ids are shown as the wire holds them.
constexpr CauseTexts pcieCauses{
    .preamble = "preamble %u",
    .channel = "channelID %u",
    .requestId = "reqid %u ackid %u",
    .pendingAndId = nullptr,
    .acknowledgeId = "cmd %u cmd id %u",
    .checksums = "invalid packet recv CCD 0x%X SCD 0x%X check CCD 0x%X SCD 0x%X",
    .lowByteFirst = true,
};

// With checkFailed and status null, a refused packet is described by its cause alone, and a device
// status reaches the caller without a line of its own. Of the tables here, this one alone logs a
// sent command.
const ExchangeTexts pcie{
    .read = {.retry = nullptr,
             .resend = nullptr,
             .sendFailed = "PCIE_writeRegister address 0x%" PRIX64 " size %lld %u error",
             .sendRefused = nullptr,
             .sent = "read register address 0x%" PRIX64 " size %lld",
             .receiveFailed = "clsSerialRead address 0x%" PRIX64 " size %lld Timeout %u error",
             .receiveRefused = nullptr,
             .pending = "receive panding timeout %u acknowledge\n"},
    .write = {.retry = nullptr,
              .resend = nullptr,
              .sendFailed = "clsSerialWrite address 0x%" PRIX64 " size %lld Timeout %u error",
              .sendRefused = nullptr,
              .sent = "write register address 0x%" PRIX64 " size %lld",
              .receiveFailed = "clsSerialRead address 0x%" PRIX64 " size %lld Timeout %u  error",
              .receiveRefused = nullptr,
              .pending = "receive panding timeout  %u acknowledge"},
    .checkFailed = nullptr,
    .status = nullptr,
    .answerPrefix = nullptr,
    .answerFields = nullptr,
    .causes = &pcieCauses,
};

#undef QX_GENCP_CHECK_FAILED

} // namespace Texts

void logCause(const CauseTexts* texts, Bytes packet, const AckCheck& check, uint16_t requestId, Id expected)
{
    if (texts == nullptr || check.cause == Cause::none)
        return;
    const Header header = parseHeader(packet).value_or(Header{});
    // With lowByteFirst the two bytes change places, so 0x1234 is shown as 0x3412.
    const auto shown = [&](uint16_t value) {
        return unsigned{texts->lowByteFirst ? static_cast<uint16_t>(value << 8 | value >> 8) : value};
    };
    const int priority = DUzEre::priorityError;
    switch (check.cause) {
    case Cause::none: return;
    case Cause::preamble: return logFamilyLine(priority, texts->preamble, shown(header.preamble));
    case Cause::channel: return logFamilyLine(priority, texts->channel, shown(header.channel));
    case Cause::requestId: return logFamilyLine(priority, texts->requestId, shown(requestId), shown(header.requestId));
    case Cause::acknowledgeId:
        // Both lines are offered and a null one is skipped: the cards fill the first, the PCIe
        // camera the second. The 0 is the pending flag, which is false whenever this cause is
        // given.
        logFamilyLine(priority, texts->pendingAndId, 0, unsigned{header.id}, unsigned{static_cast<uint16_t>(expected)});
        return logFamilyLine(priority, texts->acknowledgeId, shown(header.id),
                             unsigned{static_cast<uint16_t>(expected)});
    case Cause::checksums: {
        // This cause is set only after a header was parsed, so its 16 bytes are there. The claimed
        // length may still pass the packet's end, and then the sum covers just what has arrived.
        const Bytes covered =
            packet.subspan(ChecksumStart, std::min(CcdSpan + header.length, packet.size() - ChecksumStart));
        return logFamilyLine(priority, texts->checksums, unsigned{header.ccdChecksum}, unsigned{header.scdChecksum},
                             unsigned{checksum(covered.first(CcdSpan))}, unsigned{checksum(covered)});
    }
    }
}

// Goes through setParameters() so that the first piece size is clamped as later ones are. The link
// and the request ids are held by reference and must outlive the engine.
Engine::Engine(ILink& link, RequestIds& requestIds, const Parameters& parameters)
    : m_link(link), m_requestIds(requestIds)
{
    setParameters(parameters);
}

Parameters Engine::parameters() const
{
    // Waits for a running transfer, which holds the same mutex to its end; for that reason new
    // parameters take effect between transfers, not within one.
    const std::lock_guard lock(m_mutex);
    return m_parameters;
}

void Engine::setParameters(const Parameters& parameters)
{
    const std::lock_guard lock(m_mutex);
    m_parameters = parameters;
    // Keeps the pieces that read() and write() cut within what readOnce() and writeOnce() accept.
    // A size of 0 becomes 4; left as it is, it would make empty pieces, which are refused.
    m_parameters.pieceSize = std::clamp<size_t>(parameters.pieceSize, 4, MaxExchangeData);
}

void Engine::setPieceSize(size_t pieceSize)
{
    const std::lock_guard lock(m_mutex);
    m_parameters.pieceSize = std::clamp<size_t>(pieceSize, 4, MaxExchangeData);
}

int32_t Engine::readMemory(uint64_t address, MutableBytes data)
{
    const std::lock_guard lock(m_mutex);
    return readOnce(address, data);
}

int32_t Engine::writeMemory(uint64_t address, Bytes data)
{
    const std::lock_guard lock(m_mutex);
    return writeOnce(address, data);
}

// Stops at the first piece that fails, with the pieces before it already stored in the caller's
// data. With a piece size of 8, 22 bytes are read as 8, 8 and 6.
int32_t Engine::read(uint64_t address, MutableBytes data)
{
    const std::lock_guard lock(m_mutex);
    if (data.empty())
        return Code::InvalidArgument;
    std::array<uint8_t, MaxExchangeData> rounded{};
    for (size_t offset = 0; offset < data.size();) {
        const size_t count = std::min(m_parameters.pieceSize, data.size() - offset);
        const MutableBytes piece = data.subspan(offset, count);
        int32_t result = Code::Ok;
        if (m_parameters.roundReadsTo4 && count % 4 != 0) {
            // The device is asked for whole groups of four, 8 bytes for a piece of 6. They go
            // through a buffer of their own, since the caller's data may end right behind the
            // piece.
            const MutableBytes whole = MutableBytes(rounded).first((count + 3) / 4 * 4);
            result = readOnce(address + offset, whole);
            if (result == Code::Ok)
                std::copy_n(whole.begin(), count, piece.begin());
        } else {
            result = readOnce(address + offset, piece);
        }
        if (result != Code::Ok)
            return result;
        offset += count;
    }
    return Code::Ok;
}

// Sizes are not rounded as in read(), as that would overwrite what lies behind the data. After a
// failure the earlier pieces stay written.
int32_t Engine::write(uint64_t address, Bytes data)
{
    const std::lock_guard lock(m_mutex);
    if (data.empty())
        return Code::InvalidArgument;
    for (size_t offset = 0; offset < data.size();) {
        const size_t count = std::min(m_parameters.pieceSize, data.size() - offset);
        if (const int32_t result = writeOnce(address + offset, data.subspan(offset, count)))
            return result;
        offset += count;
    }
    return Code::Ok;
}

int32_t Engine::readOnce(uint64_t address, MutableBytes data)
{
    if (data.empty() || data.size() > MaxExchangeData)
        return Code::InvalidArgument;
    // One id and one packet serve all attempts, so an acknowledge that comes late for the first
    // attempt is still accepted in a later one.
    const uint16_t requestId = m_requestIds.next();
    const std::vector<uint8_t> command = readMemCommand(address, static_cast<uint16_t>(data.size()), requestId);
    return exchange(address, command, requestId, Id::readMemAck, m_parameters.read, HeaderSize + data.size(), data);
}

int32_t Engine::writeOnce(uint64_t address, Bytes data)
{
    if (data.empty() || data.size() > MaxExchangeData)
        return Code::InvalidArgument;
    const uint16_t requestId = m_requestIds.next();
    const std::vector<uint8_t> command = writeMemCommand(address, data, requestId);
    return exchange(address, command, requestId, Id::writeMemAck, m_parameters.write, HeaderSize + 4, {});
}

// The outer loop counts attempts, the inner one reads packets within an attempt. A failed send or
// receive, a refused packet or a short answer uses up the attempt; an accepted pending acknowledge
// does not. The command is sent again only while no packet has come back, since a repeated command
// could carry out a write twice.
int32_t Engine::exchange(uint64_t address, Bytes command, uint16_t requestId, Id expected, const ExchangeRule& rule,
                         size_t answerSize, MutableBytes answer)
{
    const ExchangeTexts& texts = *m_parameters.texts;
    const DirectionTexts& lines = expected == Id::readMemAck ? texts.read : texts.write;
    // Of the data read or written.
    const auto bytes =
        static_cast<long long>(expected == Id::readMemAck ? answerSize - HeaderSize : command.size() - HeaderSize - 8);
    // Kept across the attempts, so a time-out raised by a pending acknowledge also holds for the
    // retries.
    milliseconds timeout = rule.timeout;
    bool answered = false;
    int32_t result = Code::Ok;
    for (unsigned attempt = 0; attempt < m_parameters.attempts; ++attempt) {
        const auto timeoutMs = static_cast<unsigned>(timeout.count());
        if (attempt > 0)
            logFamilyLine(DUzEre::priorityWarn, lines.retry, address, attempt);
        if (!answered) {
            if (attempt > 0)
                logFamilyLine(DUzEre::priorityWarn, lines.resend, address, attempt);
            if ((result = m_link.send(command, timeout)) != Code::Ok) {
                logFamilyLine(DUzEre::priorityError, lines.sendFailed, address, bytes, timeoutMs);
                logFamilyLine(DUzEre::priorityError, lines.sendRefused, result, address);
                continue;
            }
            logFamilyLine(DUzEre::priorityTrace, lines.sent, address, bytes);
        }
        for (;;) {
            const ILink::Received received = m_link.receive(m_receiveBuffer, answerSize, timeout);
            if ((result = received.code) != Code::Ok) {
                logFamilyLine(DUzEre::priorityError, lines.receiveFailed, address, bytes,
                              static_cast<unsigned>(timeout.count()));
                logFamilyLine(DUzEre::priorityError, lines.receiveRefused, result, address);
                break;
            }
            // Set before the packet is checked: even a damaged answer is taken as a sign that the
            // command arrived, and later attempts only listen.
            answered = true;
            const Bytes packet = Bytes(m_receiveBuffer).first(received.size);
            if (const Header header = parseHeader(packet).value_or(Header{}); DUzEre::isTraceEnabled()) {
                logFamilyLine(DUzEre::priorityTrace, texts.answerPrefix, unsigned{header.preamble},
                              unsigned{header.ccdChecksum}, unsigned{header.scdChecksum}, unsigned{header.channel});
                logFamilyLine(DUzEre::priorityTrace, texts.answerFields, unsigned{header.flagsOrStatus},
                              unsigned{header.id}, unsigned{header.length}, unsigned{header.requestId});
            }
            const AckCheck check = checkAck(packet, requestId, expected);
            if ((result = check.code) != Code::Ok) {
                logCause(texts.causes, packet, check, requestId, expected);
                const Header header = parseHeader(packet).value_or(Header{});
                logFamilyLine(DUzEre::priorityError, texts.checkFailed, address, result, unsigned{header.preamble},
                              unsigned{header.ccdChecksum}, unsigned{header.scdChecksum}, unsigned{header.id},
                              unsigned{header.channel});
                // The rest of a damaged packet would be taken for the next header, so it is thrown
                // away first where the rule gives a wait for it.
                if (rule.drainWait)
                    m_link.discard(m_parameters.drainBytes, *rule.drainWait);
                // A damaged pending acknowledge still means that the real one is to come, so the
                // wait goes on in the same attempt, though without the time-out that it announced.
                if (check.pending)
                    continue;
                break;
            }
            if (check.pending) {
                const milliseconds announced = pendingTimeout(packet);
                // The wait is only ever lengthened: with 200 ms in force, 500 announced gives 510,
                // while 100 leaves it at 200.
                if (announced > timeout)
                    timeout = announced + PendingMargin;
                logFamilyLine(DUzEre::priorityInfo, lines.pending, static_cast<unsigned>(announced.count()));
                continue;
            }
            const Header header = *parseHeader(packet);
            if (header.flagsOrStatus != 0) {
                logFamilyLine(DUzEre::priorityError, texts.status, unsigned{header.flagsOrStatus});
                // The device has decided, so its status goes to the caller unchanged and without a
                // retry; a result may thus be a device status as well as a Code.
                return header.flagsOrStatus;
            }
            // Too few bytes leave the caller's data untouched and cost the attempt. A longer SCD
            // is accepted, and only its first bytes are copied. For a write the answer is empty,
            // so this never holds.
            if (header.length < answer.size()) {
                result = Code::BadPacket;
                break;
            }
            std::copy_n(packet.begin() + HeaderSize, answer.size(), answer.begin());
            return Code::Ok;
        }
    }
    return result;
}

} // namespace Korva::KRGenTL::GenCp
