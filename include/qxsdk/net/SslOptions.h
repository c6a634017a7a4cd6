#pragma once

#include "qxsdk/CxxStandard.h"

namespace BQX {

/// The options of SetOption(option, type, value) of the TLS and DTLS sockets. They apply to later handshakes; an
/// acceptor reads its certificate and protocol options in Open.
enum SslOption : int {
    /// Accepted, and without effect.
    sslOptionReserved = 0,

    /// `type` holds SslCertificateFlag bits, and `value` is null or a CSslX509 made with `new`. The socket deletes it
    /// when it is replaced, and in Close. Only while no flag is set does Close leave it to the caller.
    sslOptionCertificate = 1,

    /// CSslAcceptor only: `type` holds SslProtocolFlag bits. Both are set at first.
    sslOptionProtocols = 2,

    /// With `type` 1, `value` is an OpenSSL cipher list made with `new char[]`, which the socket deletes when it is
    /// replaced, and in Close. Another `type` selects the default. The list does not govern TLS 1.3.
    sslOptionCiphers = 3,

    /// `value` points to a uint32_t: the milliseconds that a handshake waits for each answer, 0 for no limit.
    /// CSslAcceptor takes it with `type` 1, and has no limit at first or after another `type`. CSslStream takes it
    /// with `type` 0, and starts with 5000. CSslDgram has no such option.
    sslOptionHandshakeTimeout = 4,
};

enum SslCertificateFlag : int {
    /// Refuse a peer whose certificate does not lead to a trusted one. The name in it is not compared with anything.
    /// Without this flag any peer is accepted.
    sslVerifyPeer = 1,
    /// Present the own certificate and the chain. A server must.
    sslOwnCertificate = 2,
};

enum SslProtocolFlag : int { sslForbidSsl2 = 1, sslForbidSsl3 = 2 };

} // namespace BQX
