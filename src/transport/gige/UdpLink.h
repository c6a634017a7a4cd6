#pragma once

#include "platform/Wait.h"
#include "qxsdk/net/SockDgram.h"
#include "transport/gev/GigEProtocol.h"

#include <atomic>

namespace Korva::KRGenTL {

/// An IPv4 address and a port, in host byte order.
struct Endpoint {
    uint32_t address = 0;
    uint16_t port = 0;
};

/// A GVCP socket that sends through one adapter, so that a device is reached even where adapters share a subnet or
/// there is no route. It is never connected: it checks the sender itself, and its peer may change while it is in use.
/// Opening and closing must not overlap any other call.
class CUdpLink final : public IGvcpLink {
public:
    struct Datagram {
        Bytes bytes;
        Endpoint sender;
    };

    /// Opens a socket on the adapter's address, for one peer. A failure sets the last error.
    bool setLocalAddr(const std::string& adapterIp);

    /// Opens a socket that sends to, and hears, every device on the adapter's wire. A failure sets the last error.
    bool setLocalAddrBroadcast(const std::string& adapterIp);

    void close() { m_socket.Close(); }

    void setRemoteAddr(Endpoint peer);
    Endpoint remoteAddr() const;

    /// Zero without a socket.
    Endpoint localAddr() const;

    bool send(Bytes datagram) override;
    std::optional<Bytes> receive(MutableBytes buffer, std::chrono::microseconds timeout) override;

    bool sendTo(Endpoint destination, Bytes datagram);

    /// The peer's next datagram, from any of its ports. Nothing once the deadline has passed or `wake` is set;
    /// `ended` (when given) then tells how the last wait ended.
    std::optional<Datagram> receiveUntil(MutableBytes buffer, Platform::Deadline deadline,
                                         const Platform::WakeEvent* wake = nullptr,
                                         Platform::WaitResult* ended = nullptr);

    void discardWaiting() { m_socket.clearRecvCache(); }

private:
    bool open(const std::string& adapterIp, bool broadcast);
    bool findAdapterAgain();

    BQX::CSockDgram m_socket;
    uint32_t m_adapterIp = 0;
    std::atomic<unsigned> m_adapterIndex = 0;
    std::atomic<uint32_t> m_peerAddress = 0;
    std::atomic<uint16_t> m_peerPort = 0;
};

} // namespace Korva::KRGenTL
