#pragma once

#include "net/tls/OpenSsl.h"
#include "qxsdk/net/Sock.h"

#include <string>

namespace BQX {

/// One TLS or DTLS connection on a descriptor that it does not own. It keeps its context alive. No call raises SIGPIPE.
class TlsConnection {
public:
    enum class Role { client, server };

    TlsConnection() = default;

    /// Holds nothing when OpenSSL refuses. Log lines name `owner`.
    TlsConnection(SSL_CTX* context, const void* owner);

    explicit operator bool() const { return m_ssl != nullptr; }
    SSL* get() const { return m_ssl.get(); }

    /// Makes `socket` non-blocking and shakes hands on it, waiting at most `timeoutMs` at a time (0: without limit).
    bool shakeHandsOverStream(Role role, CSock& socket, uint32_t timeoutMs);

    /// The descriptor must be blocking: OpenSSL then times the retransmissions itself.
    bool shakeHandsOverDatagrams(Role role);

    /// Logs the code, the state and the first error of the handshake that has just failed.
    void logHandshakeFailure(Role role) const;

    /// The bytes moved, 0 when the call is to be repeated, or -1.
    int send(const char* buffer, uint32_t length);
    int receive(char* buffer, uint32_t length);

    /// Whether bytes wait that have left the descriptor already.
    bool hasDecryptedBytes() const;

    /// Notifies the peer, without waiting for its answer, and lets go of the connection.
    void shutDown();

private:
    /// Goes as far as the descriptor allows; returns an SSL_ERROR_ code.
    int advanceHandshake(Role role);
    bool shakeHands(Role role, int socket, uint32_t timeoutMs);
    int transferResult(int count, const char* action) const;

    SslPtr m_ssl;
    const void* m_owner = nullptr;
};

/// The system's text for errno.
std::string socketErrorText();

} // namespace BQX
