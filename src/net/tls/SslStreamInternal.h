#pragma once

#include "net/tls/TlsConnection.h"
#include "net/tls/TlsSettings.h"
#include "qxsdk/net/SslStream.h"

namespace BQX {

struct CSslStream::Internal {
    explicit Internal(CSslStream& owner) : stream(owner), settings(&owner) {}

    /// Ends the connection and closes its descriptor; the settings stay.
    void disconnect();

    /// Takes a connection whose handshake is done, and its descriptor, in place of those held.
    void adopt(TlsConnection established, CSockStream& socket);

    CSslStream& stream;
    TlsSettings settings;
    TlsConnection connection;
    uint32_t handshakeTimeoutMs = 5000;
};

} // namespace BQX
