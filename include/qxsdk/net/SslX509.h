#pragma once

#include "qxsdk/CxxStandard.h"
#include "qxsdk/export.h"

#include <memory>

struct evp_pkey_st;
struct x509_st;

namespace BQX {

/// A certificate's subject. A text that fills its field has no terminator.
struct CertSubjectMsg {
    char country[4];
    char stateOrProvince[64];
    char locality[64];
    char organization[64];
    char organizationalUnit[64];
    char commonName[128];
    char reserved[124];
};

struct Credentials;

/// The certificates of one TLS or DTLS endpoint: its own with the key, the chain that it sends along, and those that it
/// trusts. Files are PEM. One thread uses an object at a time.
class QX_API CSslX509 {
public:
    enum ChainFlag : int { dropUnrelated = 1 };

    CSslX509();
    ~CSslX509();

    /// Replaces the own certificate and its key, which must not be encrypted: `password` is only kept for the socket's
    /// context. Returns 0; -1 when the certificate cannot be read, -2 when the key cannot, -3 when they do not belong
    /// together. After a failure neither is held.
    int SetCert(const char* certFile, const char* keyFile, const char* password = nullptr);

    /// Appends the file's first certificate to the chain. Returns 0, or -1 when there is none.
    int SetCA(const char* file);

    /// Trusts all of the file's certificates. Returns 0, also for none, or -1 when the file cannot be opened.
    int SetTrustCA(const char* file);

    /// Puts the chain in issuing order, by names alone: neither signatures nor dates are checked. Returns 0 when it
    /// ends in a self-issued certificate, else the number of ordered certificates plus 1; -1 without an own
    /// certificate; -2 for an empty chain.
    int CheckCertificateChain(int flags);

    /// Looks the own certificate up in a DER or PEM revocation list: 1 revoked, 0 not revoked, -1 failure. When this
    /// object holds a certificate of the list's issuer, a list not signed with its key is a failure; otherwise the list
    /// is believed as it is.
    int CheckCertIsRevoked(const char* crlFile);

    /// Copies the serial number, most significant byte first. `length` gives the buffer's size and receives the
    /// number's. Returns 0; -1 without an own certificate; -2 when the buffer is too small.
    int GetCertSN(unsigned char* buffer, int& length);

    /// Returns the total length of the subject's texts; -1 without an own certificate or when it names no country.
    /// Other attributes that are missing stay empty.
    int GetCertSubjectMsg(CertSubjectMsg* out);

private:
    friend Credentials& credentialsOf(CSslX509& certificate);

    const std::unique_ptr<Credentials> m_credentials;
};

/// The first certificate or unencrypted key of a PEM file, or null. CWOpenssl::InitOpensslLibrary must have run. The
/// caller frees the result with CWOpenssl::X509_free or CWOpenssl::EVP_PKEY_free.
QX_API x509_st* get_x509_from_file(const char* path);
QX_API evp_pkey_st* get_privkey_from_file(const char* path);

} // namespace BQX
