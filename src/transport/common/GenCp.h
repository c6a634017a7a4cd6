#pragma once

#include "foundation/utils/ByteWriter.h"

#include <array>
#include <chrono>
#include <mutex>
#include <optional>

/// GenCP with the serial prefix (preamble and two checksums), as a camera or a card speaks it over a byte channel:
/// packets, acknowledge checks, request ids, pending acknowledges, attempts and pieces. Every link that carries it
/// (a capture card's channel, a serial port, a card's board channel, a PCIe device) is an ILink, and what differs
/// between them is a row of Parameters. Nothing here sets the last error.
namespace Korva::KRGenTL::GenCp {

inline constexpr size_t HeaderSize = 16;
inline constexpr uint16_t Preamble = 0x0100;
inline constexpr uint16_t CommandFlags = 0x4001;
/// The most that one exchange carries, so that every packet fits the receive buffer.
inline constexpr size_t MaxExchangeData = 1024;
inline constexpr size_t ReceiveBufferSize = 4096;

enum class Id : uint16_t {
    readMem = 0x0800,
    readMemAck = 0x0801,
    writeMem = 0x0802,
    writeMemAck = 0x0803,
    pendingAck = 0x0805,
};

/// Results. A positive number other than these is the camera's own status; a link passes its own codes through.
namespace Code {
inline constexpr int32_t Ok = 0;
inline constexpr int32_t BadPrefix = 0x8010;      ///< preamble or channel id
inline constexpr int32_t BadPacket = -20502;      ///< a checksum, or a length that the packet does not hold
inline constexpr int32_t BadAcknowledge = -20503; ///< neither the expected acknowledge nor a pending one
inline constexpr int32_t BadRequestId = -20504;
inline constexpr int32_t InvalidArgument = -10011; ///< no data, or more than one exchange carries
} // namespace Code

/// The checksum of RFC 1071 over the bytes as the wire carries them; an odd last byte is the high half of a word.
uint16_t checksum(Bytes bytes);

struct Header {
    uint16_t preamble = 0;
    uint16_t ccdChecksum = 0;
    uint16_t scdChecksum = 0;
    uint16_t channel = 0;
    uint16_t flagsOrStatus = 0; ///< flags in a command, the status in an acknowledge
    uint16_t id = 0;
    uint16_t length = 0; ///< of the SCD
    uint16_t requestId = 0;
};

std::optional<Header> parseHeader(Bytes packet);

/// Finished packets: prefix, both checksums and all.
std::vector<uint8_t> readMemCommand(uint64_t address, uint16_t count, uint16_t requestId);
std::vector<uint8_t> writeMemCommand(uint64_t address, Bytes data, uint16_t requestId);

/// The test that refused a packet.
enum class Cause : uint8_t { none, preamble, channel, requestId, acknowledgeId, checksums };

struct AckCheck {
    int32_t code = Code::Ok;
    bool pending = false; ///< a pending acknowledge, known once preamble and request id have passed
    Cause cause = Cause::none;
};

/// Checks, in this order: prefix, request id, acknowledge id (a pending one passes), then both checksums over the
/// length that the packet gives, which must lie within it.
AckCheck checkAck(Bytes packet, uint16_t requestId, Id expected);

/// An event packet: the preamble, then both checksums as checkAck() tests them.
AckCheck checkEvent(Bytes packet);

/// Hands out request ids: 0x1001 follows 0xFFFF, so that 0 comes at most once. Any thread may take one.
class RequestIds {
public:
    explicit RequestIds(uint16_t first = 0) : m_next(first) {}

    uint16_t next();

private:
    std::mutex m_mutex;
    uint16_t m_next;
};

/// Carries packets to and from one peer. Codes are the link's own, and never 0 for a failure.
class ILink {
public:
    struct Received {
        int32_t code = Code::Ok;
        size_t size = 0; ///< of the packet, within the buffer
    };

    virtual ~ILink() = default;

    virtual int32_t send(Bytes packet, std::chrono::milliseconds timeout) = 0;

    /// The next packet; `expected` is the size of the answer awaited, for links that must name one.
    virtual Received receive(MutableBytes buffer, size_t expected, std::chrono::milliseconds timeout) = 0;

    /// Throws away what arrives within the wait, at most `maxBytes`.
    virtual void discard(size_t maxBytes, std::chrono::milliseconds wait) = 0;
};

/// A byte stream such as a serial port: writes and exact reads.
class IByteStream {
public:
    virtual ~IByteStream() = default;

    virtual int32_t write(Bytes bytes, std::chrono::milliseconds timeout) = 0;
    /// Fills the whole buffer, or fails with the stream's code.
    virtual int32_t read(MutableBytes buffer, std::chrono::milliseconds timeout) = 0;
    /// What arrives within the wait, at most the buffer; its size.
    virtual size_t readSome(MutableBytes buffer, std::chrono::milliseconds wait) = 0;
};

/// Cuts packets out of a byte stream: the header first, then as many bytes as it announces. A packet that would not
/// fit the buffer is read away and handed on as its header alone, which the check refuses.
class StreamLink : public ILink {
public:
    explicit StreamLink(IByteStream& stream) : m_stream(stream) {}

    int32_t send(Bytes packet, std::chrono::milliseconds timeout) override;
    Received receive(MutableBytes buffer, size_t expected, std::chrono::milliseconds timeout) override;
    void discard(size_t maxBytes, std::chrono::milliseconds wait) override;

private:
    IByteStream& m_stream;
};

/// How one kind of exchange waits.
struct ExchangeRule {
    std::chrono::milliseconds timeout{1000}; ///< the first wait; a pending acknowledge may lengthen it
    /// After a refused acknowledge, what comes within this wait is thrown away; none: nothing is.
    std::optional<std::chrono::milliseconds> drainWait;
};

/// The lines that the exchanges of one direction log, each a format of fixed arguments; a null one is not logged.
/// Failures are at error level.
struct DirectionTexts {
    const char* retry;          ///< (uint64_t address, unsigned attempt), at warning level
    const char* resend;         ///< (uint64_t address, unsigned attempt), at warning level, as a command goes out again
    const char* sendFailed;     ///< (uint64_t address, long long bytes, unsigned timeout ms)
    const char* sendRefused;    ///< (int result, uint64_t address)
    const char* sent;           ///< (uint64_t address, long long bytes), at trace level
    const char* receiveFailed;  ///< (uint64_t address, long long bytes, unsigned timeout ms)
    const char* receiveRefused; ///< (int result, uint64_t address)
    const char* pending;        ///< (unsigned announced ms), at information level
};

/// The lines that name why a packet was refused, before the exchange's own line; at error level.
struct CauseTexts {
    const char* preamble;      ///< (unsigned preamble)
    const char* channel;       ///< (unsigned channel id)
    const char* requestId;     ///< (unsigned the command's, unsigned the packet's)
    const char* pendingAndId;  ///< (int pending, unsigned the packet's acknowledge id, unsigned the one expected)
    const char* acknowledgeId; ///< (unsigned the packet's acknowledge id, unsigned the one expected)
    const char* checksums;     ///< (unsigned CCD and SCD received, then those computed)
    /// Preamble, channel and ids are shown as their two bytes on the wire read low byte first.
    bool lowByteFirst = false;
};

/// The lines that a family's exchanges log, in its own words.
struct ExchangeTexts {
    DirectionTexts read;
    DirectionTexts write;
    /// (uint64_t address, int result, then the preamble, CCD and SCD checksums, id and channel as unsigned)
    const char* checkFailed;
    const char* status; ///< (unsigned status)
    /// At trace level, for every answer read: (unsigned preamble, CCD, SCD, channel id), then (unsigned status,
    /// acknowledge id, length, request id).
    const char* answerPrefix;
    const char* answerFields;
    const CauseTexts* causes; ///< none: a refusal names no cause
};

namespace Texts {
/// Of the engine itself, for links whose family has no words of its own.
extern const ExchangeTexts plain;
extern const ExchangeTexts clCard;
extern const ExchangeTexts gigeCard;
extern const ExchangeTexts cardCameraLine;
extern const ExchangeTexts pcie;
} // namespace Texts

/// Logs why `packet` was refused, in the words given; nothing for none.
void logCause(const CauseTexts* texts, Bytes packet, const AckCheck& check, uint16_t requestId, Id expected);

struct Parameters {
    ExchangeRule read;
    ExchangeRule write;
    unsigned attempts = 3;
    size_t drainBytes = 516;
    size_t pieceSize = 500;     ///< the most that one exchange of a range carries; at most MaxExchangeData
    bool roundReadsTo4 = false; ///< a read piece asks for a multiple of 4 bytes, and keeps only those wanted
    const ExchangeTexts* texts = &Texts::plain;
};

/// The rows of the links that speak GenCP.
namespace Rows {
using namespace std::chrono_literals;
/// The GigE capture card's board channel.
inline constexpr Parameters cardChannel{
    .read = {1000ms, std::nullopt}, .write = {1000ms, std::nullopt}, .texts = &Texts::gigeCard};
/// A CameraLink capture card's channel.
inline constexpr Parameters clCardChannel{
    .read = {1000ms, std::nullopt}, .write = {1000ms, std::nullopt}, .texts = &Texts::clCard};
/// A camera on a serial line: a refused answer is read away, and reads ask for whole words.
inline constexpr Parameters serialLine{
    .read = {1000ms, 1000ms}, .write = {500ms, 100ms}, .pieceSize = 1000, .roundReadsTo4 = true};
/// The camera behind a CameraLink capture card's serial port: a serial line in the words of its own stack.
inline constexpr Parameters cardCameraLine{.read = serialLine.read,
                                           .write = serialLine.write,
                                           .pieceSize = serialLine.pieceSize,
                                           .roundReadsTo4 = serialLine.roundReadsTo4,
                                           .texts = &Texts::cardCameraLine};
/// A PCIe camera, whose caller gives the time-out (300 ms as a rule); its request ids begin at 0x1001.
inline constexpr Parameters pcie{.read = {300ms, 100ms}, .write = {300ms, 100ms}, .texts = &Texts::pcie};
} // namespace Rows

/// The host's side of GenCP over one link. An exchange sends its command until some answer has come, reads again
/// after a pending acknowledge without spending an attempt, and takes a camera's status as final. Exchanges and
/// ranges take turns; any thread may call.
class Engine {
public:
    Engine(ILink& link, RequestIds& requestIds, const Parameters& parameters);

    /// One exchange each.
    int32_t readMemory(uint64_t address, MutableBytes data);
    int32_t writeMemory(uint64_t address, Bytes data);

    /// A range in pieces, in address order; the first failing piece ends it, and those before it stay done. The
    /// failure of a range is the caller's to log, in its stack's words: each stack says it once, or not at all.
    int32_t read(uint64_t address, MutableBytes data);
    int32_t write(uint64_t address, Bytes data);

    Parameters parameters() const;
    void setParameters(const Parameters& parameters);
    void setPieceSize(size_t pieceSize);

private:
    int32_t readOnce(uint64_t address, MutableBytes data);
    int32_t writeOnce(uint64_t address, Bytes data);
    int32_t exchange(uint64_t address, Bytes command, uint16_t requestId, Id expected, const ExchangeRule& rule,
                     size_t answerSize, MutableBytes answer);

    ILink& m_link;
    RequestIds& m_requestIds;
    mutable std::mutex m_mutex; ///< held for a whole range, or one exchange
    Parameters m_parameters;
    std::array<uint8_t, ReceiveBufferSize> m_receiveBuffer{};
};

} // namespace Korva::KRGenTL::GenCp
