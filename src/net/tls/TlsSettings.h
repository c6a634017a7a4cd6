#pragma once

#include "net/tls/OpenSsl.h"
#include "qxsdk/net/SslOptions.h"
#include "qxsdk/net/SslX509.h"

namespace BQX {

/// The certificate and the ciphers that an application has given to a TLS or DTLS socket.
class TlsSettings {
public:
    /// Loads OpenSSL. Log lines name `owner`.
    explicit TlsSettings(const void* owner);
    ~TlsSettings();

    /// Takes the options that all the sockets know, and logs any other as unknown.
    void setOption(int option, int type, void* value);
    bool loadPemFolder(const char* folder);
    void setVerifyPeer(bool on);

    /// Lets go of the certificate and the cipher list. The flags stay, so that verification never lapses unasked.
    void release();

    /// Whether there is an own certificate to present; logs when there is not.
    bool checkServerCertificate(const char* function) const;

    /// `verifyMode` applies if the peer is to be verified.
    bool applyCertificates(SSL_CTX* context, int verifyMode) const;

    /// False when OpenSSL refuses the application's list; true without one.
    bool applyOwnCiphers(SSL* connection) const;

    /// The application's list, or else the default one of TLS. A refusal is only logged.
    void applyStreamCiphers(SSL* connection) const;

private:
    bool applyOwnCertificate(SSL_CTX* context) const;

    const void* const m_owner;
    int m_flags = 0;
    std::unique_ptr<CSslX509> m_certificate;
    bool m_usesOwnCiphers = false;
    std::unique_ptr<char[]> m_ciphers;
};

} // namespace BQX
