/*
 * Carries out register reads and writes over the control link, one acknowledged exchange at a
 * time. readMemory and writeMemory pass a packet builder and the expected acknowledge command to
 * exchange, which sends, receives and retries under m_command. writeWithoutAnswer takes m_send
 * instead, so it can go out while an exchange waits for its answer.
 */
#include "transport/usb3/ControlExchange.h"

#include "log/Log.h"

#include <functional>

namespace Korva::KRGenTL {
namespace {

using namespace std::chrono_literals;

/// Added to what a pending acknowledge asks for.
constexpr auto pendingMargin = 10ms;

} // namespace

void CControlExchange::setTimeout(Milliseconds timeout)
{
    // An exchange holds this mutex to its end, so a new timeout waits for it and applies from the
    // next one.
    const std::lock_guard lock(m_command);
    // A request for 2000 ms is stored as 5000 ms.
    m_timeout = std::max(timeout, shortestTimeout);
}

CControlExchange::Milliseconds CControlExchange::timeout() const
{
    const std::lock_guard lock(m_command);
    return m_timeout;
}

CControlExchange::Answer CControlExchange::readMemory(uint64_t address, uint16_t count)
{
    return exchange("read", address, U3vcp::Command::ReadMemAck,
                    [&](uint16_t id) { return U3vcp::readMemCommand(id, address, count); });
}

CControlExchange::Answer CControlExchange::writeMemory(uint64_t address, Bytes data)
{
    return exchange("write", address, U3vcp::Command::WriteMemAck,
                    [&](uint16_t id) { return U3vcp::writeMemCommand(id, address, data, true); });
}

bool CControlExchange::writeWithoutAnswer(uint64_t address, Bytes data)
{
    const std::vector<uint8_t> request = U3vcp::writeMemCommand(m_ids.next(), address, data, false);
    const std::lock_guard lock(m_send);
    if (m_link.send(request, shortestTimeout))
        return true;
    QX_LOG_ERROR("write Memory(0x%" PRIx64 ") failed.", address);
    return false;
}

CControlExchange::Answer CControlExchange::exchange(const char* name, uint64_t address, uint16_t success,
                                                    const std::function<std::vector<uint8_t>(uint16_t id)>& request)
{
    const std::lock_guard lock(m_command);
    // One id serves all attempts, so a late acknowledge of the first send still matches after a
    // resend.
    const uint16_t id = m_ids.next();
    const std::vector<uint8_t> packet = request(id);
    Milliseconds timeout = m_timeout;
    std::vector<uint8_t> buffer(U3vcp::MaxAcknowledgeSize);
    bool answered = false;
    Answer answer;

    for (unsigned attempt = 0; attempt < attempts; ++attempt) {
        if (attempt > 0)
            QX_LOG_WARN("receive %s Memory(0x%" PRIx64 ") answer failed! Retry (%u) times.", name, address, attempt);
        // Once the camera has answered at all, the request has arrived: sending it again would do it twice.
        if (!answered) {
            // A failed send is not treated apart: if no answer comes, the next attempt sends
            // again.
            static_cast<void>(m_link.send(packet, timeout));
            if (attempt > 0)
                QX_LOG_WARN("%s Memory(0x%" PRIx64 ") failed! Retry (%u) times.", name, address, attempt);
        }
        bool pending = false;
        for (;;) {
            const std::optional<size_t> length = m_link.receive(buffer, timeout);
            if (!length) {
                if (pending)
                    QX_LOG_WARN("Already receive padding. Then recvData fail, and break the circle");
                break;
            }
            answered = true;
            const auto acknowledge = U3vcp::parseAcknowledge(Bytes(buffer).first(*length));
            if (acknowledge && acknowledge->prefix == U3vcp::Prefix &&
                acknowledge->command == U3vcp::Command::Pending) {
                // A pending acknowledge of another request ends the attempt, unless this request
                // is already pending; then the wait goes on.
                if (acknowledge->requestId != id) {
                    if (pending)
                        continue;
                    break;
                }
                pending = true;
                const Milliseconds asked(pendingTimeout(*acknowledge).value_or(0));
                // With a timeout of 5000 ms, a request for 8000 gives 8010 and one for 3000
                // changes nothing. The longer wait lasts for the rest of this exchange; m_timeout
                // stays as it is.
                if (asked > timeout)
                    timeout = asked + pendingMargin;
                QX_LOG_WARN("receive panding timeout:%lld, reqID:%u", static_cast<long long>(timeout.count()), id);
                continue;
            }
            // A non-zero status also ends the exchange, without a retry; ok() tells the two apart.
            if (acknowledge && acknowledge->requestId == id && acknowledge->command == success) {
                answer.acknowledged = true;
                answer.status = acknowledge->status;
                answer.data.assign(acknowledge->data.begin(), acknowledge->data.end());
                return answer;
            }
            // A stray answer ends the attempt; the next one only receives, as answered is set, so
            // it can still find the right acknowledge behind it.
            if (!pending)
                break;
        }
    }
    // Only an exchange that heard nothing at all says so; one whose answers never matched keeps a status of 0, which
    // its device reports as a generic error.
    if (answered)
        answer.status = 0;
    return answer;
}

} // namespace Korva::KRGenTL
