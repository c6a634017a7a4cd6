#pragma once

#include "qxsdk/CxxStandard.h"
#include "qxsdk/export.h"

#include <cstdio>

struct asn1_string_st;
struct bio_method_st;
struct bio_st;
struct evp_pkey_st;
struct ssl_ctx_st;
struct ssl_method_st;
struct ssl_st;
struct stack_st;
struct X509_crl_st;
struct X509_name_st;
struct x509_revoked_st;
struct x509_st;
struct x509_store_ctx_st;
struct x509_store_st;

/// The functions of CWOpenssl: library, result, name, parameters, and the arguments that OpenSSL 3 receives.
// clang-format off
#define QX_OPENSSL_FUNCTIONS(X) \
    X(crypto, long, BIO_ctrl, (bio_st* bio, int command, long number, void* pointer), (bio, command, number, pointer)) \
    X(crypto, int, BIO_free, (bio_st* bio), (bio)) \
    X(crypto, bio_st*, BIO_new, (const bio_method_st* method), (method)) \
    X(crypto, bio_st*, BIO_new_dgram, (int socket, int closes), (socket, closes)) \
    X(crypto, const bio_method_st*, BIO_s_file, (), ()) \
    X(crypto, X509_crl_st*, d2i_X509_CRL_fp, (FILE* file, X509_crl_st** out), (file, out)) \
    X(crypto, char*, ERR_error_string, (unsigned long error, char* buffer), (error, buffer)) \
    X(crypto, unsigned long, ERR_get_error, (), ()) \
    X(crypto, void, ERR_print_errors_fp, (FILE* file), (file)) \
    X(crypto, void, EVP_PKEY_free, (evp_pkey_st* key), (key)) \
    X(crypto, void, OPENSSL_add_all_algorithms_noconf, (), (allAlgorithms, nullptr)) \
    X(crypto, evp_pkey_st*, PEM_read_bio_PrivateKey, (bio_st* bio, evp_pkey_st** out, AskPassword ask, void* user), \
      (bio, out, ask, user)) \
    X(crypto, x509_st*, PEM_read_bio_X509, (bio_st* bio, x509_st** out, AskPassword ask, void* user), \
      (bio, out, ask, user)) \
    X(crypto, X509_crl_st*, PEM_read_X509_CRL, (FILE* file, X509_crl_st** out, AskPassword ask, void* user), \
      (file, out, ask, user)) \
    X(crypto, void*, sk_delete, (stack_st* stack, int index), (stack, index)) \
    X(crypto, int, sk_insert, (stack_st* stack, void* item, int index), (stack, item, index)) \
    X(crypto, stack_st*, sk_new_null, (), ()) \
    X(crypto, int, sk_num, (const stack_st* stack), (stack)) \
    X(crypto, void, sk_pop_free, (stack_st* stack, FreeItem freeItem), (stack, freeItem)) \
    X(crypto, int, sk_push, (stack_st* stack, void* item), (stack, item)) \
    X(crypto, void*, sk_value, (const stack_st* stack, int index), (stack, index)) \
    X(crypto, int, X509_check_private_key, (x509_st* cert, evp_pkey_st* key), (cert, key)) \
    X(crypto, void, X509_CRL_free, (X509_crl_st* list), (list)) \
    X(crypto, int, X509_CRL_get0_by_cert, (X509_crl_st* list, x509_revoked_st** out, x509_st* cert), \
      (list, out, cert)) \
    X(crypto, x509_st*, X509_dup, (x509_st* cert), (cert)) \
    X(crypto, void, X509_free, (x509_st* cert), (cert)) \
    X(crypto, X509_name_st*, X509_get_issuer_name, (x509_st* cert), (cert)) \
    X(crypto, asn1_string_st*, X509_get_serialNumber, (x509_st* cert), (cert)) \
    X(crypto, X509_name_st*, X509_get_subject_name, (x509_st* cert), (cert)) \
    X(crypto, int, X509_NAME_cmp, (const X509_name_st* left, const X509_name_st* right), (left, right)) \
    X(crypto, int, X509_NAME_get_text_by_NID, (X509_name_st* name, int nid, char* buffer, int size), \
      (name, nid, buffer, size)) \
    X(crypto, int, X509_STORE_add_cert, (x509_store_st* store, x509_st* cert), (store, cert)) \
    X(ssl, const ssl_method_st*, DTLSv1_method, (), ()) \
    X(ssl, int, SSL_accept, (ssl_st* ssl), (ssl)) \
    X(ssl, int, SSL_connect, (ssl_st* ssl), (ssl)) \
    X(ssl, long, SSL_ctrl, (ssl_st* ssl, int command, long number, void* pointer), (ssl, command, number, pointer)) \
    X(ssl, int, SSL_CTX_check_private_key, (const ssl_ctx_st* context), (context)) \
    X(ssl, long, SSL_CTX_ctrl, (ssl_ctx_st* context, int command, long number, void* pointer), \
      (context, command, number, pointer)) \
    X(ssl, void, SSL_CTX_free, (ssl_ctx_st* context), (context)) \
    X(ssl, ssl_ctx_st*, SSL_CTX_new, (const ssl_method_st* method), (method)) \
    X(ssl, void, SSL_CTX_set_default_passwd_cb, (ssl_ctx_st* context, AskPassword ask), (context, ask)) \
    X(ssl, void, SSL_CTX_set_default_passwd_cb_userdata, (ssl_ctx_st* context, void* user), (context, user)) \
    X(ssl, void, SSL_CTX_set_verify, (ssl_ctx_st* context, int mode, Verify verify), (context, mode, verify)) \
    X(ssl, int, SSL_CTX_use_PrivateKey, (ssl_ctx_st* context, evp_pkey_st* key), (context, key)) \
    X(ssl, int, SSL_CTX_use_certificate, (ssl_ctx_st* context, x509_st* cert), (context, cert)) \
    X(ssl, void, SSL_free, (ssl_st* ssl), (ssl)) \
    X(ssl, int, SSL_get_error, (const ssl_st* ssl, int result), (ssl, result)) \
    X(ssl, x509_st*, SSL_get_peer_certificate, (const ssl_st* ssl), (ssl)) \
    X(ssl, int, SSL_library_init, (), (defaultStart, nullptr)) \
    X(ssl, void, SSL_load_error_strings, (), (errorTexts, nullptr)) \
    X(ssl, ssl_st*, SSL_new, (ssl_ctx_st* context), (context)) \
    X(ssl, int, SSL_peek, (ssl_st* ssl, void* buffer, int size), (ssl, buffer, size)) \
    X(ssl, int, SSL_pending, (const ssl_st* ssl), (ssl)) \
    X(ssl, int, SSL_read, (ssl_st* ssl, void* buffer, int size), (ssl, buffer, size)) \
    X(ssl, void, SSL_set_accept_state, (ssl_st* ssl), (ssl)) \
    X(ssl, void, SSL_set_bio, (ssl_st* ssl, bio_st* input, bio_st* output), (ssl, input, output)) \
    X(ssl, int, SSL_set_cipher_list, (ssl_st* ssl, const char* list), (ssl, list)) \
    X(ssl, int, SSL_set_fd, (ssl_st* ssl, int socket), (ssl, socket)) \
    X(ssl, int, SSL_shutdown, (ssl_st* ssl), (ssl)) \
    X(ssl, const char*, SSL_state_string_long, (const ssl_st* ssl), (ssl)) \
    X(ssl, int, SSL_write, (ssl_st* ssl, const void* buffer, int size), (ssl, buffer, size)) \
    X(ssl, const ssl_method_st*, SSLv23_client_method, (), ()) \
    X(ssl, const ssl_method_st*, SSLv23_server_method, (), ())
// clang-format on

namespace BQX {

/// OpenSSL 3, loaded at run time: without it only TLS and DTLS fail. Any thread may call any member.
///
/// Each function of the list above is a static member, which looks its symbol up on first use and keeps it in
/// m_func_<name>. While the symbol cannot be found the member does nothing and returns -1, null or, for ERR_get_error,
/// 0xFFFFFFFF.
///
/// The names are those of OpenSSL 1.0. The sk_ and SSLv23_ functions, SSL_get_peer_certificate and the three
/// initialisers are bound to their successors; OpenSSL's own headers make macros of these names, which a file that
/// includes both must #undef to call them here. SSL_CTX_ctrl no longer sets options.
class QX_API CWOpenssl {
public:
    using AskPassword = int (*)(char* buffer, int size, int writing, void* user);
    using FreeItem = void (*)(void* item);
    using Verify = int (*)(int verdict, x509_store_ctx_st* store);

    /// Loads and starts OpenSSL for the rest of the process; only the first call tries. Returns 0 in any case.
    static int InitOpensslLibrary();

    /// Loads OpenSSL, binds every function and prints the missing ones to standard output. True when there is none.
    static bool CheckAllFunctions();

#define QX_DECLARE(library, Result, name, parameters, arguments)                                                       \
    static Result(name) parameters;                                                                                    \
    static void* m_func_##name;
    QX_OPENSSL_FUNCTIONS(QX_DECLARE)
#undef QX_DECLARE
};

} // namespace BQX
