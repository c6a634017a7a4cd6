#pragma once

#include "core/upgrade/TftpTransfer.h"
#include "qxsdk/net/NetHandler.h"
#include "qxsdk/net/SockDgram.h"

#include <functional>

namespace Korva::GenICam {

/// A UDP socket that the network pool reads: the server's on port 69, or a transfer's. Any thread may call it.
class CTftpSocket final : public BQX::CNetHandler, public CTftpTransfer::IDataSocket {
public:
    using Receiver = std::function<void(Bytes datagram, SUdpEndpoint sender)>;

    /// `receiver` runs on a thread of the pool, without the socket's lock. A failure to receive closes the socket, and
    /// is told to `log` if there is one.
    explicit CTftpSocket(Receiver receiver, CUpgradeLog* log = nullptr);
    /// Waits for the receiver.
    ~CTftpSocket() override;

    /// On failure errno tells why.
    bool open(SUdpEndpoint local) override;
    void close() override;
    int send(Bytes packet, SUdpEndpoint to) override;

    /// For good: on return the receiver is not running, and never will.
    using CNetHandler::Shutdown;

    int handle_input(int handle) override;

private:
    void closeLocked();

    const Receiver m_receiver;
    CUpgradeLog* const m_log;
    std::vector<uint8_t> m_buffer; ///< the pool thread's

    std::mutex m_mutex;
    BQX::CSockDgram m_socket;
};

} // namespace Korva::GenICam
