#pragma once

#include "qxsdk/net/Sock.h"

namespace BQX {

/// A TCP connection. No call raises SIGPIPE.
class QX_API CSockStream : public CSock {
public:
    enum ConnectStatus : int { statusConnected = 0, statusConnecting = -1, statusFailed = -2 };

    CSockStream();
    ~CSockStream() override;

    /// Closes, then starts a connection, from `local` unless that is null. On a non-blocking socket 0 means only that
    /// the connection is under way: ask GetConnectStatus.
    int Connect(const CSockAddr& remote, CSockAddr* local = nullptr);

    /// A ConnectStatus, without waiting. A socket without a descriptor has failed.
    int GetConnectStatus();

    /// Returns the bytes sent, 0 when the call would block, or -1.
    int Send(const char* buffer, uint32_t length);

    /// Returns the bytes received, 0 when none wait, or -1. After the peer has closed: -1, with errno ECONNRESET.
    int Recv(char* buffer, uint32_t length);

    /// Returns the bytes sent within the time-out, or -1. With a time-out of 0 it is one Send.
    int Send_n(const char* buffer, uint32_t length, int timeoutUs);

    /// Returns the bytes received until the time-out or the peer's close; -1 on failure, or when the peer closed before
    /// the first byte. With a time-out of 0 nothing is read.
    int Recv_n(char* buffer, uint32_t length, int timeoutUs);

    /// One Send of the buffers in order.
    int WriteV(const iovec* buffers, int count);

    int SetSockKeepAlive(bool on);
    int SetSockNoDelay(bool on);

    /// The system may limit the sizes.
    int SetSockRecvBuf(uint32_t bytes);
    int SetSockSendBuf(uint32_t bytes);

    /// The size in bytes, as the setters count it, or -1.
    int GetSockRecvBuf();
    int GetSockSendBuf();
};

} // namespace BQX
