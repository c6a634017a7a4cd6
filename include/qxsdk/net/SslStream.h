#pragma once

#include "qxsdk/net/SockStream.h"
#include "qxsdk/net/SslOptions.h"
#include "qxsdk/net/SslX509.h"

#include <memory>

namespace BQX {

/// A TLS connection, made by Connect or by a CSslAcceptor. A handshake waits; after it the socket is non-blocking. No
/// call raises SIGPIPE.
///
/// A write that took less than it was given may have begun on the rest: the next one must go on with the same bytes,
/// and on an accepted connection from the same address.
class QX_API CSslStream : public CSock {
public:
    CSslStream();
    ~CSslStream() override;

    /// Notifies the peer, and releases the certificate and the cipher list. Returns 0.
    int Close() override;

    /// Ends a connection held, connects (from `local` unless that is null) and shakes hands. Under TLS 1.3 a server's
    /// refusal of the own certificate shows only in a later Recv.
    int Connect(const CSockAddr& remote, CSockAddr* local = nullptr);

    /// The same on a connected socket, made with `new`, which is deleted whatever the result.
    int Connect(CSockStream* connected);

    /// Returns the bytes taken, 0 when the call would block, or -1.
    int Send(const char* buffer, uint32_t length);

    /// Returns bytes of at most one record, 0 when none wait, or -1, also after the peer has closed. The rest of a
    /// record does not make the descriptor readable: call again until the result is 0 before waiting for it.
    int Recv(char* buffer, uint32_t length);

    /// Returns the bytes taken within the time-out, or -1. With a time-out of 0 it is one Send.
    int Send_n(const char* buffer, uint32_t length, int timeoutUs);

    /// Returns the bytes received within the time-out; -1 on failure, or when the peer closes before `length` of them.
    /// With a time-out of 0 nothing is read.
    int Recv_n(char* buffer, uint32_t length, int timeoutUs);

    /// Sends the buffers in order, up to the first that is not taken whole. Returns the bytes taken, or -1.
    int WriteV(const iovec* buffers, int count);

    /// Makes the peer's certificate the own certificate of `out`. Returns 0; -1 when not connected; -2 when the peer
    /// sent none.
    int GetPeerCert(CSslX509* out);

    /// See SslOption. Returns 0, also for an unknown option, which is logged.
    int SetOption(int option, int type, void* value);

    /// Replaces the certificate object by one that holds "cacert.pem" and "privkey.pem" of `folder`, and trusts nobody.
    /// A failure changes nothing.
    int SetPemPath(const char* folder);

private:
    friend class CSslAcceptor;
    struct QX_LOCAL Internal;

    const std::unique_ptr<Internal> m_internal;
};

} // namespace BQX
