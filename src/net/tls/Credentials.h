/*
 * Groups the certificates, key and optional password behind a CSslX509; the smart pointers free
 * each OpenSSL object when it is replaced or destroyed.
 */
#pragma once

#include "net/tls/OpenSsl.h"
#include "qxsdk/net/SslX509.h"

#include <optional>
#include <string>
#include <vector>

namespace BQX {

/// What a CSslX509 holds.
struct Credentials {
    CertificatePtr own;
    KeyPtr key;
    std::optional<std::string> password;
    std::vector<CertificatePtr> chain;
    std::vector<CertificatePtr> trusted;
};

Credentials& credentialsOf(CSslX509& certificate);

} // namespace BQX
