#pragma once

#include "transport/usb3/ControlPacket.h"

#include <chrono>
#include <functional>
#include <mutex>

namespace Korva::KRGenTL {

/// The control interface's two bulk endpoints.
class IControlLink {
public:
    virtual ~IControlLink() = default;

    virtual bool send(Bytes request, std::chrono::milliseconds timeout) = 0;
    /// The bytes received; nothing when none arrived in time or the link failed.
    virtual std::optional<size_t> receive(MutableBytes answer, std::chrono::milliseconds timeout) = 0;
};

/// Register and memory exchanges with one camera, one at a time: a request, then its acknowledge, waiting longer as
/// the camera asks with pending acknowledges, in up to three attempts.
class CControlExchange {
public:
    using Milliseconds = std::chrono::milliseconds;

    static constexpr Milliseconds shortestTimeout{5000};
    static constexpr unsigned attempts = 3;

    explicit CControlExchange(IControlLink& link) : m_link(link) {}

    struct Answer {
        /// The camera's status when it acknowledged the request; U3vcp::NoAnswer when nothing at all came back; 0
        /// when answers came but none acknowledged this request, which is then no success either.
        uint16_t status = U3vcp::NoAnswer;
        bool acknowledged = false; ///< an acknowledge of this request, with its command, arrived
        std::vector<uint8_t> data; ///< READMEM: what was read
        bool ok() const { return acknowledged && status == 0; }
    };

    /// At most U3vcp::MaxCommandData bytes.
    Answer readMemory(uint64_t address, uint16_t count);
    Answer writeMemory(uint64_t address, Bytes data);
    /// Sends a write that the camera does not acknowledge (a software trigger), without waiting for an exchange.
    bool writeWithoutAnswer(uint64_t address, Bytes data);

    /// The time that one receive waits: never below shortestTimeout.
    void setTimeout(Milliseconds timeout);
    Milliseconds timeout() const;

private:
    Answer exchange(const char* name, uint64_t address, uint16_t success,
                    const std::function<std::vector<uint8_t>(uint16_t id)>& request);

    IControlLink& m_link;
    U3vcp::RequestIds m_ids;
    mutable std::mutex m_command; ///< held for a whole exchange
    std::mutex m_send;            ///< held around a send without answer
    Milliseconds m_timeout = shortestTimeout;
};

} // namespace Korva::KRGenTL
