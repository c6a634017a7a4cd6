#pragma once

// For types and constants only. OpenSSL is not linked: call it through CWOpenssl or QX_OPENSSL_CALL.
#include <openssl/err.h>
#include <openssl/ssl.h>

// OpenSSL 3 keeps these names of CWOpenssl's members as macros.
#undef OPENSSL_add_all_algorithms_noconf
#undef sk_delete
#undef sk_insert
#undef sk_new_null
#undef sk_num
#undef sk_pop_free
#undef sk_push
#undef sk_value
#undef SSL_get_peer_certificate
#undef SSL_library_init
#undef SSL_load_error_strings
#undef SSLv23_client_method
#undef SSLv23_server_method

#include "qxsdk/net/WOpenssl.h"

#include <memory>
#include <type_traits>

namespace BQX {

enum class OpenSslLibrary { crypto, ssl };

/// What ERR_get_error gives while OpenSSL is missing.
inline constexpr unsigned long noErrorQueue = 0xFFFFFFFF;

/// The function in `slot`, which is looked up while that is null.
void* bindOpenSsl(void*& slot, OpenSslLibrary library, const char* name);

/// Calls `function`, or gives the result that stands for a missing one.
template <typename Result, typename... Parameters>
Result callOpenSsl(Result (*function)(Parameters...), std::type_identity_t<Parameters>... arguments)
{
    if (function != nullptr)
        return function(arguments...);
    if constexpr (std::is_unsigned_v<Result>)
        return noErrorQueue;
    else if constexpr (std::is_signed_v<Result>)
        return -1;
    else
        return Result();
}

template <auto release>
struct ReleasedBy {
    void operator()(auto* object) const { release(object); }
};

using BioPtr = std::unique_ptr<BIO, ReleasedBy<CWOpenssl::BIO_free>>;
using CertificatePtr = std::unique_ptr<X509, ReleasedBy<CWOpenssl::X509_free>>;
using ContextPtr = std::unique_ptr<SSL_CTX, ReleasedBy<CWOpenssl::SSL_CTX_free>>;
using KeyPtr = std::unique_ptr<EVP_PKEY, ReleasedBy<CWOpenssl::EVP_PKEY_free>>;
using RevocationListPtr = std::unique_ptr<X509_CRL, ReleasedBy<CWOpenssl::X509_CRL_free>>;
using SslPtr = std::unique_ptr<SSL, ReleasedBy<CWOpenssl::SSL_free>>;

/// Empties the thread's error queue. An error left there makes the next call that would block, ours or the
/// application's, look like a failure.
void clearOpenSslErrors();

} // namespace BQX

/// Calls, in the manner of CWOpenssl, a function that is not among its members.
#define QX_OPENSSL_CALL(library, name, ...)                                                                            \
    ::BQX::callOpenSsl([] {                                                                                            \
        static void* slot = nullptr;                                                                                   \
        return reinterpret_cast<decltype(&::name)>(::BQX::bindOpenSsl(slot, ::BQX::OpenSslLibrary::library, #name));   \
    }() __VA_OPT__(, ) __VA_ARGS__)
