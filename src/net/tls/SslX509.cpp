/*
 * Loads certificates, private keys and revocation lists from files and answers questions about
 * them for CSslX509. The state sits in one Credentials object: the own certificate with its key
 * and password, the chain of its issuers, and the trusted certificates. The PEM readers at the top
 * feed the Set methods; the checks and queries then work on `own` and return -1 while it is empty.
 * credentialsOf opens the same object to the TLS classes, which read the settings from it and
 * store a peer's certificate in it.
 */
#include "foundation/infra/Print.h"
#include "net/tls/Credentials.h"

#include <algorithm>
#include <cstring>
#include <span>

namespace BQX {
namespace {

// GetCertSubjectMsg fills the whole struct in the caller's memory, so a caller built with another
// size would be overrun or would misread the fields.
static_assert(sizeof(CertSubjectMsg) == 512);

using FilePtr = std::unique_ptr<FILE, ReleasedBy<std::fclose>>;

/// Reading fails as a matter of course, at the end of a file for one; the application is not to find those errors.
struct ErrorQueueCleaner {
    // The queue belongs to the thread and is emptied whole, including errors from before the
    // scope. Declared ahead of the BIO, the cleaner runs after the BIO is freed.
    ~ErrorQueueCleaner() { clearOpenSslErrors(); }
};

/// Without a callback OpenSSL would ask at the terminal, and wait.
int refusePassword(char*, int, int, void*)
{
    // A negative result makes the read fail, whereas 0 would pass for an empty password. An
    // encrypted key file thus ends in -2 from SetCert.
    return -1;
}

const char* printable(const char* path)
{
    return path != nullptr ? path : "";
}

BioPtr newFileBio()
{
    return BioPtr(CWOpenssl::BIO_new(CWOpenssl::BIO_s_file()));
}

bool openForReading(BIO* file, const char* path)
{
    return path != nullptr &&
           CWOpenssl::BIO_ctrl(file, BIO_C_SET_FILENAME, BIO_CLOSE | BIO_FP_READ, const_cast<char*>(path)) > 0;
}

CertificatePtr nextCertificate(BIO* file)
{
    // Each call goes on where the last one stopped in the file. Null means the end or a
    // certificate that cannot be read, and the two are not told apart here.
    return CertificatePtr(CWOpenssl::PEM_read_bio_X509(file, nullptr, refusePassword, nullptr));
}

bool hasSubject(const CertificatePtr& certificate, const X509_NAME* name)
{
    return CWOpenssl::X509_NAME_cmp(CWOpenssl::X509_get_subject_name(certificate.get()), name) == 0;
}

const X509_NAME* issuerOf(const CertificatePtr& certificate)
{
    return CWOpenssl::X509_get_issuer_name(certificate.get());
}

/// Whether certificates of the list's issuer are held, and none of them has signed it. There are several when an
/// issuer has changed its key.
bool isForged(X509_CRL* list, const Credentials& held)
{
    const X509_NAME* name = QX_OPENSSL_CALL(crypto, X509_CRL_get_issuer, list);
    std::vector<X509*> issuers;
    for (const auto* certificates : {&held.chain, &held.trusted}) {
        for (const CertificatePtr& certificate : *certificates) {
            if (hasSubject(certificate, name))
                issuers.push_back(certificate.get());
        }
    }
    // The certificate in question may be a peer's, so it has no say against an authority of the same name.
    if (issuers.empty() && hasSubject(held.own, name))
        issuers.push_back(held.own.get());

    const auto hasSigned = [list](X509* issuer) {
        EVP_PKEY* key = QX_OPENSSL_CALL(crypto, X509_get0_pubkey, issuer);
        // An issuer whose key cannot be decoded counts as not having signed. X509_CRL_verify may
        // also return a negative number, so the result is compared with 1.
        return key != nullptr && QX_OPENSSL_CALL(crypto, X509_CRL_verify, list, key) == 1;
    };
    // One matching key is enough: with an old and a new certificate of the same issuer, a list
    // signed by either passes. With no issuer held the answer is false, as there is nothing to
    // compare the signature with.
    return !issuers.empty() && std::ranges::none_of(issuers, hasSigned);
}

/// Returns the text's length, or -1 when the name lacks the attribute.
int copyAttribute(X509_NAME* name, int attribute, std::span<char> field)
{
    char text[256] = {};
    const int length = CWOpenssl::X509_NAME_get_text_by_NID(name, attribute, text, sizeof text);
    // The copy takes the full field, so the zeros behind a short text pad it, and a lacking
    // attribute leaves it all zeros. A field larger than `text` would read past its end.
    std::copy_n(text, field.size(), field.begin());
    return length;
}

} // namespace

// Reads the first certificate of the file and ignores those behind it. The caller owns the result
// and has to free it.
x509_st* get_x509_from_file(const char* path)
{
    const ErrorQueueCleaner cleaner;
    const BioPtr file = newFileBio();
    if (!file)
        QX_PRINT_STATIC(Error, "%s Create BIO failed !\n", __func__);
    else if (!openForReading(file.get(), path))
        QX_PRINT_STATIC(Error, "%s Read the certificate file[%s]failed!\n", __func__, printable(path));
    else if (CertificatePtr certificate = nextCertificate(file.get()))
        return certificate.release();
    else
        QX_PRINT_STATIC(Error, "%s Get x509 from certificate file failed!\n", __func__);
    return nullptr;
}

evp_pkey_st* get_privkey_from_file(const char* path)
{
    const ErrorQueueCleaner cleaner;
    const BioPtr file = newFileBio();
    if (!file)
        QX_PRINT_STATIC(Error, "%s Create BIO failed !\n", __func__);
    else if (!openForReading(file.get(), path))
        QX_PRINT_STATIC(Error, "%s Read the privkey file failed!\n", __func__);
    else if (EVP_PKEY* key = CWOpenssl::PEM_read_bio_PrivateKey(file.get(), nullptr, refusePassword, nullptr))
        return key;
    else
        QX_PRINT_STATIC(Error, "%s Get key from key file failed!\n", __func__);
    return nullptr;
}

Credentials& credentialsOf(CSslX509& certificate)
{
    return *certificate.m_credentials;
}

CSslX509::CSslX509() : m_credentials(std::make_unique<Credentials>())
{
    CWOpenssl::InitOpensslLibrary();
}

CSslX509::~CSslX509() = default;

int CSslX509::SetCert(const char* certFile, const char* keyFile, const char* password)
{
    const ErrorQueueCleaner cleaner;
    // The old identity goes first, so a failed call leaves neither certificate nor key behind. The
    // new pair is stored after the match has been checked; the chain and the trusted certificates
    // are not touched.
    m_credentials->own.reset();
    m_credentials->key.reset();
    m_credentials->password.reset();

    CertificatePtr certificate(get_x509_from_file(certFile));
    if (!certificate)
        return -1;
    KeyPtr key(get_privkey_from_file(keyFile));
    if (!key)
        return -2;
    if (CWOpenssl::X509_check_private_key(certificate.get(), key.get()) < 1) {
        QX_PRINT(Error, "%s CERT and KEY does not match!\n", __func__);
        return -3;
    }

    m_credentials->own = std::move(certificate);
    m_credentials->key = std::move(key);
    if (password != nullptr)
        m_credentials->password = password;
    return 0;
}

int CSslX509::SetCA(const char* file)
{
    CertificatePtr certificate(get_x509_from_file(file));
    if (!certificate)
        return -1;
    m_credentials->chain.push_back(std::move(certificate));
    return 0;
}

int CSslX509::SetTrustCA(const char* file)
{
    const ErrorQueueCleaner cleaner;
    const BioPtr input = newFileBio();
    if (!input) {
        QX_PRINT(Error, "%s Create BIO failed !\n", __func__);
        return -1;
    }
    if (!openForReading(input.get(), file)) {
        QX_PRINT(Error, "%s Read the certificate file[%s]failed!\n", __func__, printable(file));
        return -1;
    }

    int count = 0;
    // Unlike SetCA this takes the certificates of a bundle one after the other, up to the first
    // failed read. A file that opens but holds none still gives 0, with a count of 0 in the log.
    for (; CertificatePtr certificate = nextCertificate(input.get()); ++count)
        m_credentials->trusted.push_back(std::move(certificate));
    QX_PRINT(Info, "%s Get [%d] x509 from certificate file [%s] !\n", __func__, count, file);
    return 0;
}

// Sorts the chain from the issuer of `own` upwards, matching names alone, and returns 0 when it
// ends in a certificate that names itself as issuer. Otherwise the result is one more than the
// number of links found. With `own` issued by A, A by B and B by itself, a chain of B, A becomes
// A, B and gives 0; a chain of just A gives 2.
int CSslX509::CheckCertificateChain(int flags)
{
    std::vector<CertificatePtr>& chain = m_credentials->chain;
    if (!m_credentials->own)
        return -1;
    if (chain.empty())
        return -2;

    const X509_NAME* sought = issuerOf(m_credentials->own);
    auto unordered = chain.begin();
    for (; unordered != chain.end(); ++unordered) {
        const auto issuer = std::find_if(unordered, chain.end(), [&](auto& each) { return hasSubject(each, sought); });
        if (issuer == chain.end())
            break;
        // Moves the issuer to the end of the sorted part; the certificates it passes keep their
        // order.
        std::rotate(unordered, issuer, issuer + 1);
        sought = issuerOf(*unordered);
    }

    const int ordered = static_cast<int>(unordered - chain.begin());
    if ((flags & dropUnrelated) != 0)
        chain.resize(ordered);
    return ordered > 0 && hasSubject(chain[ordered - 1], sought) ? 0 : ordered + 1;
}

int CSslX509::CheckCertIsRevoked(const char* crlFile)
{
    if (!m_credentials->own)
        return -1;
    const FilePtr file(crlFile != nullptr ? std::fopen(crlFile, "rbe") : nullptr);
    if (!file) {
        QX_PRINT(Error, "BQX::CSslX509::%s Open CRL file %s failed.\n", __func__, printable(crlFile));
        return -1;
    }

    const ErrorQueueCleaner cleaner;
    RevocationListPtr list(CWOpenssl::d2i_X509_CRL_fp(file.get(), nullptr));
    if (!list) {
        // The DER attempt has consumed part of the file, so PEM has to start again from the
        // beginning.
        std::rewind(file.get());
        list.reset(CWOpenssl::PEM_read_X509_CRL(file.get(), nullptr, refusePassword, nullptr));
        QX_PRINT(Info, "%s Read CRL file from pem format. crlst addr = %p\n", __func__, static_cast<void*>(list.get()));
    }
    if (!list) {
        QX_PRINT(Error, "%s CRL file is neither DER format nor PEM format.\n", __func__);
        return -1;
    }
    if (isForged(list.get(), *m_credentials)) {
        QX_PRINT(Error, "%s CRL file %s is not signed by its issuer.\n", __func__, crlFile);
        return -1;
    }

    X509_REVOKED* entry = nullptr;
    // OpenSSL gives 0 for a certificate that is not listed, 1 for a listed one and 2 for an entry
    // marked as removed from the list; the last two both become 1. The list keeps ownership of
    // `entry`.
    return std::min(CWOpenssl::X509_CRL_get0_by_cert(list.get(), &entry, m_credentials->own.get()), 1);
}

int CSslX509::GetCertSN(unsigned char* buffer, int& length)
{
    if (!m_credentials->own)
        return -1;
    const ASN1_INTEGER* serial = CWOpenssl::X509_get_serialNumber(m_credentials->own.get());
    // The capacity is saved before `length` is overwritten with the size needed. A null buffer
    // counts as capacity 0 and so asks for the size: a serial of 16 bytes sets `length` to 16 and
    // returns -2.
    const int capacity = buffer != nullptr ? length : 0;
    length = QX_OPENSSL_CALL(crypto, ASN1_STRING_length, serial);
    if (length > capacity)
        return -2;
    std::copy_n(QX_OPENSSL_CALL(crypto, ASN1_STRING_get0_data, serial), length, buffer);
    return 0;
}

int CSslX509::GetCertSubjectMsg(CertSubjectMsg* out)
{
    if (!m_credentials->own || out == nullptr)
        return -1;
    *out = {};
    X509_NAME* subject = CWOpenssl::X509_get_subject_name(m_credentials->own.get());
    int total = subject != nullptr ? copyAttribute(subject, NID_countryName, out->country) : -1;
    if (total < 0)
        return -1;

    const std::pair<int, std::span<char>> others[] = {
        {NID_stateOrProvinceName, out->stateOrProvince},
        {NID_localityName, out->locality},
        {NID_organizationName, out->organization},
        {NID_organizationalUnitName, out->organizationalUnit},
        {NID_commonName, out->commonName},
    };
    // A lacking attribute gives -1, which must not lower the sum. Country "DE" and common name
    // "host" alone add up to 6. The country is the one attribute without which the call fails.
    for (const auto& [attribute, field] : others)
        total += std::max(copyAttribute(subject, attribute, field), 0);
    return total;
}

} // namespace BQX
