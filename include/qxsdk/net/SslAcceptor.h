#pragma once

#include "qxsdk/net/SslStream.h"

#include <memory>

namespace BQX {

/// A listening TLS socket. The connections that it has made outlive it.
class QX_API CSslAcceptor : public CSock {
public:
    CSslAcceptor();
    ~CSslAcceptor() override;

    /// Also releases the certificate and the cipher list, so that Open needs a certificate again. Returns 0.
    int Close() override;

    /// Listens on `local`, in place of an earlier address. Fails without an own certificate.
    int Open(const CSockAddr& local);

    /// Waits for a connection and shakes hands. On success it replaces the one that `out` held. `peer` may be null.
    int Accept(CSslStream& out, CSockAddr* peer = nullptr);

    /// Shakes hands on a connection accepted elsewhere, made with `new`, which is deleted whatever the result.
    int Accept(CSslStream& out, CSockStream* accepted);

    /// As the first form, into a new stream, which the caller deletes; null on failure.
    CSslStream* Accept(CSockAddr* peer = nullptr);

    /// As for CSslStream.
    int SetOption(int option, int type, void* value);
    int SetPemPath(const char* folder);

    /// Sets or clears sslVerifyPeer for the next Open. Returns 0.
    int SetCertVerityPeer(bool on);

private:
    struct QX_LOCAL Internal;

    const std::unique_ptr<Internal> m_internal;
};

} // namespace BQX
