#include "transport/gev/GigEProtocol.h"

#include "log/Log.h"
#include "transport/gev/Bootstrap.h"

#include <algorithm>

namespace Korva::KRGenTL {
namespace {

using namespace std::chrono_literals;
using Gvcp::Command;
using Gvcp::Status;

constexpr int attemptCount = 3;
constexpr auto privilegeReadTimeout = 500ms;
constexpr auto pendingMargin = 10ms;

/// Bounds every loop that takes what is already waiting, so that a flood cannot hold it.
constexpr int maxWaitingDatagrams = 1024;

/// Bounds the datagrams that one attempt passes over while it waits for its answer.
constexpr int maxStrayDatagrams = 16;

/// The second half of the payload of a write acknowledge or a pending acknowledge.
uint16_t secondField(ByteReader payload)
{
    payload.skip(2);
    return payload.be16();
}

template <typename Byte, typename Transfer>
CGigEProtocol::Result inPieces(uint32_t address, std::span<Byte> data, size_t pieceSize, Transfer transfer)
{
    for (size_t done = 0; done < data.size(); done += pieceSize) {
        const auto piece = data.subspan(done, std::min(pieceSize, data.size() - done));
        if (const Status status = transfer(address + static_cast<uint32_t>(done), piece); status != Status::success)
            return {status, done};
    }
    return {Status::success, data.size()};
}

/// Several registers in one request are optional for a device. Those that it leaves out are then done one by one.
template <typename Transfer>
CGigEProtocol::Result togetherOrSingly(size_t total, Transfer transfer)
{
    size_t done = 0;
    for (size_t count = total; done < total; count = 1) {
        const CGigEProtocol::Result result = transfer(done, count);
        done += result.completed;
        if (!result)
            return {result.status, done};
    }
    return {Status::success, done};
}

bool parserDiscoveryAck(Bytes datagram, uint16_t requestId, std::vector<CTLInfo>& devices)
{
    const auto ack = Gvcp::parseAcknowledge(datagram);
    if (!ack || !ack->answers(Command::discovery, requestId))
        return false;
    if (ack->status != Status::success) {
        QX_LOG_ERROR("Discovery Ack Fail: [%0x]", static_cast<unsigned>(ack->status));
        return false;
    }
    auto device = Gvcp::parseDeviceInfo(ack->body);
    if (!device)
        return false;
    if (std::ranges::find(devices, *device) == devices.end())
        devices.push_back(std::move(*device));
    return true;
}

} // namespace

CGigEProtocol::Result CGigEProtocol::readReg(std::span<const uint32_t> addresses, std::span<uint32_t> values,
                                             bool acknowledge, const std::stop_token& stop)
{
    if (addresses.size() > Gvcp::MaxRegisterReads)
        return {Status::invalidParameter};

    return togetherOrSingly(addresses.size(), [&](size_t first, size_t count) {
        const Result result =
            readRegistersOnce(addresses.subspan(first, count), values.subspan(first), acknowledge, stop);
        const bool refused = result.status == Status::notImplemented || result.status == Status::invalidParameter;
        return refused && count > 1 ? Result{} : result;
    });
}

CGigEProtocol::Result CGigEProtocol::readRegistersOnce(std::span<const uint32_t> addresses, std::span<uint32_t> values,
                                                       bool acknowledge, const std::stop_token& stop)
{
    const std::lock_guard lock(m_commandMutex);
    std::chrono::microseconds timeout = m_answerTimeout;
    if (addresses.front() == Bootstrap::ControlChannelPrivilege)
        timeout = privilegeReadTimeout;

    const uint16_t id = takeRequestId();
    Gvcp::encodeReadRegisters(m_request, id, addresses, acknowledge);
    const Answer answer = exchange({m_link, Command::readRegisters, id, "read register", addresses[0], timeout, stop});
    if (answer.status != Status::success)
        return {answer.status};

    ByteReader in(answer.payload);
    const size_t count = std::min(addresses.size(), in.remaining() / 4);
    std::ranges::generate(values.first(count), [&] { return in.be32(); });
    return {count > 0 ? Status::success : Status::error, count};
}

CGigEProtocol::Result CGigEProtocol::writeReg(std::span<const Gvcp::RegisterWrite> writes)
{
    if (writes.size() > Gvcp::MaxRegisterWrites)
        return {Status::invalidParameter};
    return togetherOrSingly(
        writes.size(), [&](size_t first, size_t count) { return writeRegistersOnce(writes.subspan(first, count)); });
}

CGigEProtocol::Result CGigEProtocol::writeRegistersOnce(std::span<const Gvcp::RegisterWrite> writes)
{
    const std::lock_guard lock(m_commandMutex);
    const uint16_t id = takeRequestId();
    Gvcp::encodeWriteRegisters(m_request, id, writes, true);
    const Answer answer =
        exchange({m_link, Command::writeRegisters, id, "write register", writes[0].address, m_answerTimeout});
    const size_t written = secondField(answer.payload);
    if (answer.status != Status::success)
        return {answer.status, std::min(written, writes.size() - 1)};
    // A success that counts no write at all comes from a device that does not count.
    return {Status::success, written == 0 ? writes.size() : std::min(written, writes.size())};
}

CGigEProtocol::Result CGigEProtocol::writeRegWithoutResp(std::span<const Gvcp::RegisterWrite> writes)
{
    if (writes.size() > Gvcp::MaxRegisterWrites)
        return {Status::invalidParameter};
    if (writes.empty())
        return {};

    const std::lock_guard lock(m_sendMutex);
    Gvcp::encodeWriteRegisters(m_unansweredRequest, m_unansweredWriteIds.take(), writes, false);
    m_link.send(m_unansweredRequest.view());
    return {Status::success, writes.size()};
}

CGigEProtocol::Result CGigEProtocol::readMemory(uint32_t address, MutableBytes data, size_t pieceSize)
{
    return inPieces(address, data, pieceSize, [this](uint32_t at, MutableBytes piece) { return readPiece(at, piece); });
}

CGigEProtocol::Result CGigEProtocol::writeMemory(uint32_t address, Bytes data, size_t pieceSize)
{
    return inPieces(address, data, pieceSize, [this](uint32_t at, Bytes piece) { return writePiece(at, piece); });
}

Status CGigEProtocol::readPiece(uint32_t address, MutableBytes piece)
{
    const std::lock_guard lock(m_commandMutex);
    const uint16_t id = takeRequestId();
    Gvcp::encodeReadMemory(m_request, id, address, piece.size());
    const Answer answer = exchange({m_link, Command::readMemory, id, "read Memory", address, m_answerTimeout});
    if (answer.status != Status::success)
        return answer.status;

    ByteReader in(answer.payload);
    in.skip(sizeof address);
    std::ranges::copy(in.bytes(piece.size()), piece.begin());
    return in.overran() ? Status::error : Status::success;
}

Status CGigEProtocol::writePiece(uint32_t address, Bytes piece)
{
    const std::lock_guard lock(m_commandMutex);
    const uint16_t id = takeRequestId();
    Gvcp::encodeWriteMemory(m_request, id, address, piece);
    return exchange({m_link, Command::writeMemory, id, "write Memory", address, m_answerTimeout}).status;
}

bool CGigEProtocol::sendPacketResend(const Gvcp::ResendRequest& request)
{
    const std::lock_guard lock(m_sendMutex);
    Gvcp::encodePacketResend(m_unansweredRequest, m_requestIds.take(), request);
    for (int attempt = 0; attempt < attemptCount; ++attempt) {
        if (m_link.send(m_unansweredRequest.view()))
            return true;
    }
    return false;
}

void CGigEProtocol::discoveryDeviceList(const Gvcp::DiscoveryRequest& request, std::chrono::microseconds wait,
                                        std::vector<CTLInfo>& devices)
{
    const std::lock_guard lock(m_commandMutex);
    const uint16_t id = takeRequestId();
    Gvcp::encodeDiscovery(m_request, id, request);
    m_link.send(m_request.view());

    const auto receive = [&](std::chrono::microseconds timeout) {
        const auto datagram = m_link.receive(m_receiveBuffer, timeout);
        if (datagram && !parserDiscoveryAck(*datagram, id, devices))
            QX_LOG_ERROR("ReqId or AckId is not match.");
        return datagram.has_value();
    };
    const auto end = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < end)
        receive(m_answerTimeout);

    // On a busy host, answers that came in time may still be waiting.
    for (int i = 0; i < maxWaitingDatagrams && receive(0us); ++i) {
    }
}

void IGvcpLink::logPending(uint32_t firstAddress, std::chrono::microseconds timeout, uint16_t requestId)
{
    QX_LOG_WARN("receive Memory(0x%x) panding timeout:%" PRId64 ", reqID:%d", firstAddress, int64_t{timeout.count()},
                requestId);
}

void IGvcpLink::logSilence(Gvcp::Command, bool pending)
{
    if (pending)
        QX_LOG_WARN("Already receive padding. Then recvData fail, and break the circle");
}

CGigEProtocol::Result CGigEProtocol::forceIpAddress(IGvcpLink& broadcast, const MacAddress& mac,
                                                    const Gvcp::IpSettings& settings)
{
    const std::lock_guard lock(m_commandMutex);
    const uint16_t id = takeRequestId();
    Gvcp::encodeForceIp(m_request, id, mac, settings);
    return {exchange({broadcast, Command::forceIp, id, nullptr, 0, m_answerTimeout}).status};
}

void CGigEProtocol::setAnswerTimeout(std::chrono::microseconds timeout)
{
    const std::lock_guard lock(m_commandMutex);
    m_answerTimeout = timeout;
}

CGigEProtocol::Answer CGigEProtocol::exchange(const Request& request)
{
    discardLateAnswers(request.link);

    Progress progress{request.timeout};
    for (int attempt = 0; attempt < attemptCount && !request.stop.stop_requested(); ++attempt) {
        const bool logRetry = attempt > 0 && request.operation;
        if (logRetry) {
            QX_LOG_WARN("receive %s(0x%x) answer failed! Retry (%d) times.", request.operation, request.firstAddress,
                        attempt);
        }
        // A peer that has been heard is working through its requests; sending again could run a command twice.
        if (!progress.heardPeer) {
            request.link.send(m_request.view());
            if (logRetry)
                QX_LOG_WARN("%s(0x%x) failed! Retry (%d) times.", request.operation, request.firstAddress, attempt);
        }
        if (const auto answer = awaitAnswer(request, progress))
            return *answer;
    }
    return {progress.heardPeer ? Status::error : Status::noAnswer, {}};
}

std::optional<CGigEProtocol::Answer> CGigEProtocol::awaitAnswer(const Request& request, Progress& progress)
{
    // A device that was busy answers every copy of the request before this one first.
    bool pending = false;
    for (int strays = 0; strays < maxStrayDatagrams && !request.stop.stop_requested();) {
        const auto datagram = request.link.receive(m_receiveBuffer, progress.timeout);
        if (!datagram) {
            request.link.logSilence(request.command, pending);
            return std::nullopt;
        }
        progress.heardPeer = true;

        const auto ack = Gvcp::parseAcknowledge(*datagram);
        if (ack && ack->answers(request.command, request.id))
            return Answer{ack->status, ack->payload};
        if (ack && ack->answers(Command::pending, request.id)) {
            pending = true;
            const std::chrono::milliseconds timeToCompletion(secondField(ack->body));
            if (timeToCompletion > request.timeout)
                progress.timeout = timeToCompletion + pendingMargin;
            request.link.logPending(request.firstAddress, request.timeout, request.id);
        } else {
            ++strays;
        }
    }
    return std::nullopt;
}

/// An answer to an earlier exchange would pass for a sign that the next request has arrived.
void CGigEProtocol::discardLateAnswers(IGvcpLink& link)
{
    for (int i = 0; i < maxWaitingDatagrams && link.receive(m_receiveBuffer, 0us); ++i) {
    }
}

uint16_t CGigEProtocol::takeRequestId()
{
    const std::lock_guard lock(m_sendMutex);
    return m_requestIds.take();
}

uint16_t CGigEProtocol::IdRange::take()
{
    return std::exchange(next, next == last ? first : static_cast<uint16_t>(next + 1));
}

} // namespace Korva::KRGenTL
