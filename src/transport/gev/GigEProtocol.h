#pragma once

#include "transport/gev/Gvcp.h"

#include <chrono>
#include <mutex>
#include <stop_token>
#include <utility>

namespace Korva::KRGenTL {

/// Carries GVCP datagrams to and from one peer.
class IGvcpLink {
public:
    virtual ~IGvcpLink() = default;

    /// True when the whole datagram went out. Never blocks, and may be called while another thread receives.
    virtual bool send(Bytes datagram) = 0;

    /// The peer's next datagram, within `buffer`. Nothing after the time-out; a time-out of zero looks once.
    virtual std::optional<Bytes> receive(MutableBytes buffer, std::chrono::microseconds timeout) = 0;

    /// The log of an exchange, in the words of the way that the device is reached; these are a GigE Vision camera's.
    /// The peer asked for more time to answer a request for `firstAddress`, made with `timeout` and id `requestId`.
    virtual void logPending(uint32_t firstAddress, std::chrono::microseconds timeout, uint16_t requestId);
    /// Nothing came back for a request of `command`; `pending` when the peer had asked for more time.
    virtual void logSilence(Gvcp::Command command, bool pending);
};

/// The host's side of GVCP with one peer: request ids, retries and pending acknowledges. Any thread may call it.
/// Exchanges take turns; requests that need no answer pass them. It sets no last error.
class CGigEProtocol {
public:
    /// `completed` counts registers for a register write, and bytes for a memory transfer.
    struct Result {
        Gvcp::Status status = Gvcp::Status::success;
        size_t completed = 0;

        explicit operator bool() const { return status == Gvcp::Status::success; }
    };

    explicit CGigEProtocol(IGvcpLink& link) : m_link(link) {}

    // A device that takes only one register at a time is asked for the rest singly.
    /// Fills as many `values` as there are addresses.
    /// A `stop` request ends the exchange after the wait in progress.
    Result readReg(std::span<const uint32_t> addresses, std::span<uint32_t> values, bool acknowledge = true,
                   const std::stop_token& stop = {});
    Result writeReg(std::span<const Gvcp::RegisterWrite> writes);
    Result writeRegWithoutResp(std::span<const Gvcp::RegisterWrite> writes);

    // One exchange per piece; a failure leaves the earlier pieces done. `pieceSize` is a multiple of 4.
    Result readMemory(uint32_t address, MutableBytes data, size_t pieceSize = Gvcp::MaxMemoryPiece);
    Result writeMemory(uint32_t address, Bytes data, size_t pieceSize = Gvcp::MaxMemoryPiece);

    bool sendPacketResend(const Gvcp::ResendRequest& request);

    /// Sends one request and listens for `wait`, adding each device that `devices` does not hold yet.
    void discoveryDeviceList(const Gvcp::DiscoveryRequest& request, std::chrono::microseconds wait,
                             std::vector<CTLInfo>& devices);

    /// Goes over a link of its own, which must reach a device whatever its address.
    Result forceIpAddress(IGvcpLink& broadcast, const MacAddress& mac, const Gvcp::IpSettings& settings);

    void setAnswerTimeout(std::chrono::microseconds timeout);

    /// The next id of acknowledged commands, for a command that goes to the device by another way.
    uint16_t takeRequestId();

    /// Runs an exchange that goes to the device by another way as one of this protocol's own: no other exchange is
    /// under way meanwhile, so that neither takes the other's answers.
    template <class Exchange>
    auto exclusively(Exchange&& exchange)
    {
        const std::lock_guard lock(m_commandMutex);
        return std::forward<Exchange>(exchange)();
    }

    /// The first request id of acknowledged commands.
    static constexpr uint16_t FirstRequestId = 4097;

private:
    /// A request that stands encoded in m_request.
    struct Request {
        IGvcpLink& link;
        Gvcp::Command command;
        uint16_t id;
        const char* operation; ///< for the log; null to log nothing
        uint32_t firstAddress;
        std::chrono::microseconds timeout;
        std::stop_token stop = {};
    };

    struct Answer {
        Gvcp::Status status;
        Bytes payload; ///< within m_receiveBuffer
    };

    /// What the attempts of one exchange share.
    struct Progress {
        std::chrono::microseconds timeout;
        bool heardPeer = false;
    };

    Answer exchange(const Request& request);
    std::optional<Answer> awaitAnswer(const Request& request, Progress& progress);
    void discardLateAnswers(IGvcpLink& link);
    Result readRegistersOnce(std::span<const uint32_t> addresses, std::span<uint32_t> values, bool acknowledge,
                             const std::stop_token& stop);
    Result writeRegistersOnce(std::span<const Gvcp::RegisterWrite> writes);
    Gvcp::Status readPiece(uint32_t address, MutableBytes piece);
    Gvcp::Status writePiece(uint32_t address, Bytes piece);

    static constexpr std::chrono::microseconds defaultAnswerTimeout = std::chrono::seconds(1);

    /// Hands out the ids of one range in turn.
    struct IdRange {
        uint16_t first;
        uint16_t last;
        uint16_t next = first;

        uint16_t take();
    };

    IGvcpLink& m_link;

    std::mutex m_commandMutex; ///< held from the first send of an exchange to its last receive
    std::chrono::microseconds m_answerTimeout = defaultAnswerTimeout;
    ByteWriter m_request;
    std::array<uint8_t, 1024> m_receiveBuffer{};

    std::mutex m_sendMutex; ///< after m_commandMutex; never held across a wait
    IdRange m_requestIds{FirstRequestId, 59999};
    IdRange m_unansweredWriteIds{60001, 65535};
    ByteWriter m_unansweredRequest;
};

} // namespace Korva::KRGenTL
