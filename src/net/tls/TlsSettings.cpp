/*
 * Keeps the certificate, cipher list and flags that an application sets, and applies them when a
 * connection is made. The certificate goes into the context, so applyCertificates has to run
 * before the connection is created from it; the ciphers are set on the connection itself, before
 * its handshake. m_flags says how the certificate is used, as the own one, for verifying the peer,
 * or both, and also whether it is deleted here. Objects passed to setOption are taken over as they
 * are, not copied.
 */
#include "net/tls/TlsSettings.h"

#include "foundation/infra/Print.h"
#include "net/tls/Credentials.h"

#include <tuple>

namespace BQX {
namespace {

constexpr const char* defaultCiphers = "ALL:!EXPORT:!LOW:!aNULL:!eNULL:!SSLv2:!DES:!RC4";
constexpr int ownCipherList = 1;

/// An application may hand over what is held already.
template <typename Owner>
void adopt(Owner& owner, void* object)
{
    // Resetting a unique_ptr to the pointer it already holds would delete the object and keep the
    // dangling address.
    if (owner.get() != object)
        owner.reset(static_cast<typename Owner::pointer>(object));
}

int givePassword(char* buffer, int size, int, void* user)
{
    const auto* credentials = static_cast<const Credentials*>(user);
    if (credentials == nullptr || !credentials->password || size < 1)
        return 0;
    // One byte is kept for the terminator, which the result does not count: with a size of 5,
    // "secret" becomes "secr" and gives 4. The test above keeps size - 1 from wrapping round for a
    // size of 0.
    const size_t length = credentials->password->copy(buffer, size - 1);
    buffer[length] = '\0';
    return static_cast<int>(length);
}

} // namespace

TlsSettings::TlsSettings(const void* owner) : m_owner(owner)
{
    CWOpenssl::InitOpensslLibrary();
}

TlsSettings::~TlsSettings()
{
    // Without a flag the certificate is the application's to delete.
    if (m_flags == 0)
        std::ignore = m_certificate.release();
}

void TlsSettings::setOption(int option, int type, void* value)
{
    if (option == sslOptionCertificate) {
        m_flags = type;
        adopt(m_certificate, value);
    } else if (option == sslOptionCiphers) {
        if (type == ownCipherList)
            adopt(m_ciphers, value);
        // Another type brings back the default list but keeps the application's in memory. A null
        // list of the own type has the same effect, as adopt has just emptied the pointer.
        m_usesOwnCiphers = type == ownCipherList && m_ciphers;
    } else if (option != sslOptionReserved) {
        QX_PRINT_FOR(m_owner, Error, "SetOption : Unknown Option %d Type %d !\n", option, type);
    }
}

bool TlsSettings::loadPemFolder(const char* folder)
{
    if (folder == nullptr || *folder == '\0')
        return false;
    const std::string path = folder;
    auto certificate = std::make_unique<CSslX509>();
    if (certificate->SetCert((path + "/cacert.pem").c_str(), (path + "/privkey.pem").c_str()) != 0)
        return false;
    // Adds to the flags, so that verification, if switched on, stays on; setOption replaces them
    // instead. A folder that fails to load has returned before this and changed nothing.
    m_flags |= sslOwnCertificate;
    m_certificate = std::move(certificate);
    return true;
}

void TlsSettings::setVerifyPeer(bool on)
{
    m_flags = on ? m_flags | sslVerifyPeer : m_flags & ~sslVerifyPeer;
}

void TlsSettings::release()
{
    if (m_flags != 0)
        m_certificate.reset();
    m_usesOwnCiphers = false;
    m_ciphers.reset();
}

bool TlsSettings::checkServerCertificate(const char* function) const
{
    if ((m_flags & sslOwnCertificate) != 0 && m_certificate)
        return true;
    QX_PRINT_FOR(m_owner, Error, "%s : server need the certificate compulsorily \n", function);
    return false;
}

bool TlsSettings::applyCertificates(SSL_CTX* context, int verifyMode) const
{
    // Verification is switched on before the certificate is looked at, so it holds without one
    // too; the store then gets no trusted certificates from here. Without the flag the context
    // keeps OpenSSL's default mode.
    const bool verifies = (m_flags & sslVerifyPeer) != 0;
    if (verifies)
        CWOpenssl::SSL_CTX_set_verify(context, verifyMode, nullptr);
    if (!m_certificate)
        return true;

    if (verifies) {
        X509_STORE* store = QX_OPENSSL_CALL(ssl, SSL_CTX_get_cert_store, context);
        for (const CertificatePtr& certificate : credentialsOf(*m_certificate).trusted)
            CWOpenssl::X509_STORE_add_cert(store, certificate.get());
    }
    return (m_flags & sslOwnCertificate) == 0 || applyOwnCertificate(context);
}

bool TlsSettings::applyOwnCertificate(SSL_CTX* context) const
{
    const auto fail = [this](const char* call) {
        QX_PRINT_FOR(m_owner, Error, "certificate_setup : %s failed\n", call);
        CWOpenssl::ERR_print_errors_fp(stderr);
        return false;
    };

    Credentials& credentials = credentialsOf(*m_certificate);
    if (CWOpenssl::SSL_CTX_use_certificate(context, credentials.own.get()) < 1)
        return fail("SSL_CTX_use_certificate");
    if (credentials.password) {
        CWOpenssl::SSL_CTX_set_default_passwd_cb(context, givePassword);
        CWOpenssl::SSL_CTX_set_default_passwd_cb_userdata(context, &credentials);
    }
    // The certificate has to be in the context by now, since OpenSSL compares the key with it.
    // Both calls take references of their own.
    if (CWOpenssl::SSL_CTX_use_PrivateKey(context, credentials.key.get()) < 1)
        return fail("SSL_CTX_use_PrivateKey");
    if (CWOpenssl::SSL_CTX_check_private_key(context) < 1)
        return fail("SSL_CTX_check_private_key");

    for (const CertificatePtr& certificate : credentials.chain) {
        // The context takes ownership of an extra chain certificate without counting a reference,
        // so it gets a copy, released here once accepted. A copy that is refused is freed and left
        // out of the chain, and the setup still succeeds.
        CertificatePtr copy(CWOpenssl::X509_dup(certificate.get()));
        if (copy && CWOpenssl::SSL_CTX_ctrl(context, SSL_CTRL_EXTRA_CHAIN_CERT, 0, copy.get()) == 1)
            std::ignore = copy.release();
    }
    return true;
}

bool TlsSettings::applyOwnCiphers(SSL* connection) const
{
    // The list governs the suites up to TLS 1.2; OpenSSL keeps those of TLS 1.3 in a separate
    // setting.
    return !m_usesOwnCiphers || CWOpenssl::SSL_set_cipher_list(connection, m_ciphers.get()) != 0;
}

void TlsSettings::applyStreamCiphers(SSL* connection) const
{
    if (m_usesOwnCiphers) {
        if (!applyOwnCiphers(connection))
            QX_PRINT_FOR(m_owner, Warn, "Cipher List Rule Set Wrong!\n");
    } else if (CWOpenssl::SSL_set_cipher_list(connection, defaultCiphers) == 0) {
        QX_PRINT_FOR(m_owner, Warn, " default setting add !DES !RC4 failed!\n");
    } else {
        QX_PRINT_FOR(m_owner, Info, " default setting add !DES !RC4 succeed!\n");
    }
}

} // namespace BQX
