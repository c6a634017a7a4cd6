#pragma once

#include "qxsdk/net/Sock.h"
#include "qxsdk/net/SslOptions.h"
#include "qxsdk/net/SslX509.h"

#include <memory>

namespace BQX {

/// A DTLS 1.0 connection with one peer. The socket is blocking from the handshake on. A server waits for its client
/// without limit, and a client repeats its greeting to a silent server for several minutes.
///
/// DTLS 1.0 is obsolete (RFC 8996), and is spoken because existing peers expect it. OpenSSL allows it only at security
/// level 0, which these connections alone therefore use. The cost: handshakes rest on MD5 and SHA-1, there is no
/// authenticated-encryption cipher, and short keys and weakly signed certificates are accepted, even with
/// sslVerifyPeer. Prefer CSslStream wherever the peer allows.
class QX_API CSslDgram : public CSock {
public:
    CSslDgram();
    ~CSslDgram() override;

    /// Does nothing, and returns 0.
    static int Init();

    /// Notifies the peer, and releases the certificate and the cipher list. Returns 0.
    int Close() override;

    /// Binds a socket for AcceptX. Like Accept and Connect, it fails while one is open.
    int Open(const CSockAddr* local, bool reuse = false);

    /// Shakes hands as the server, with `remote` only unless that is null. Needs an own certificate. The socket stays
    /// open after a failure.
    int AcceptX(const CSockAddr* remote = nullptr);

    /// Open and AcceptX. The socket is closed after a failure.
    int Accept(const CSockAddr* local, bool reuse = false, const CSockAddr* remote = nullptr);

    /// Shakes hands as the client, over IPv4 only. `local` may be null. The socket is closed after a failure.
    int Connect(const CSockAddr* remote, const CSockAddr* local = nullptr);

    /// Sends one record. Returns its size, 0 when the call is to be repeated, or -1.
    int Send(const char* buffer, uint32_t length);

    /// Waits for a record; what does not fit comes with the next call. Returns the bytes received, 0 when the call is
    /// to be repeated, or -1, also after the peer has closed.
    int Recv(char* buffer, uint32_t length);

    /// See SslOption. Returns 0, also for an unknown option, which is logged.
    int SetOption(int option, int type, void* value);

private:
    struct QX_LOCAL Internal;

    const std::unique_ptr<Internal> m_internal;
};

} // namespace BQX
