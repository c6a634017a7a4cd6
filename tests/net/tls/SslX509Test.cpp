/*
 * Checks loading of certificates and keys, ordering of chains, reading of serial and subject, and
 * revocation lists. The files are made by the openssl program in the working directory, and its
 * own output serves as the reference for names, serials and revocation verdicts. Return codes are
 * compared exactly, since callers tell the kinds of failure apart by them.
 */
#include "TlsFixture.h"

namespace {

using namespace BQX;

class SslX509 : public TlsFixture {
protected:
    /// Writes a list, signed by `issuer`, that revokes `name`.
    static void revoke(const std::string& name, const std::string& issuer, const std::string& file)
    {
        // An empty database makes the new list name this one certificate and nothing from an
        // earlier call. The file names are shared, so calls must not overlap.
        writeFile("index", "");
        writeFile("ca.cnf", "[ca]\ndefault_ca=a\n[a]\ndatabase=index\ndefault_md=sha256\ndefault_crl_days=1\n");
        const std::string authority = "openssl ca -config ca.cnf -cert " + issuer + ".pem -keyfile " + issuer + ".key";
        // The first command records the certificate in the database and the second signs a list of
        // what is recorded, so their order matters.
        shell(authority + " -revoke " + name + ".pem && " + authority + " -gencrl -out " + file);
    }
};

TEST_F(SslX509, AFailedSetCertSaysWhyAndLeavesNoCertificate)
{
    shell("openssl pkey -in leaf.key -aes128 -passout pass:password -out locked.key");
    // The result tells which step failed: -1 for the certificate file, -2 for the key file, -3 for
    // a pair that does not match. A null path is logged as an empty name.
    const struct {
        const char* certificate;
        const char* key;
        int result;
        const char* line;
    } cases[] = {
        {"missing.pem", "leaf.key", -1, "Read the certificate file[missing.pem]failed!"},
        {nullptr, nullptr, -1, "Read the certificate file[]failed!"},
        {"leaf.key", "leaf.key", -1, "Get x509 from certificate file failed!"},
        {"leaf.pem", "missing.key", -2, "Read the privkey file failed!"},
        {"leaf.pem", "locked.key", -2, "Get key from key file failed!"},
        {"leaf.pem", "root.key", -3, "CERT and KEY does not match!"},
    };
    for (const auto& each : cases) {
        // Starts from an object that already holds a valid certificate, so the last check shows
        // that a failed SetCert also discards the old one.
        const auto certificate = identity("leaf");
        EXPECT_EQ(certificate->SetCert(each.certificate, each.key, "password"), each.result) << each.line;
        EXPECT_TRUE(logged(each.line));
        EXPECT_EQ(certificate->CheckCertificateChain(0), -1);
    }
}

TEST_F(SslX509, TrustsEveryCertificateOfAFile)
{
    // PEM files can simply be joined, and all three certificates must be found.
    shell("cat root.pem middle.pem stranger.pem >three.pem");
    Korva::Infra::setPrintLogLevel(Korva::Infra::logLevelInfo);
    CSslX509 certificate;
    EXPECT_EQ(certificate.SetTrustCA("three.pem"), 0);
    EXPECT_TRUE(logged("Get [3] x509 from certificate file [three.pem] !"));
    // A readable file without a certificate in it is no failure; a file that cannot be read is.
    EXPECT_EQ(certificate.SetTrustCA("leaf.key"), 0);
    EXPECT_EQ(certificate.SetTrustCA("missing.pem"), -1);
}

TEST_F(SslX509, OrdersTheChainAndTellsHowFarItReaches)
{
    // The leaf is issued by middle, and middle by root. A result of 0 means that the chain reaches
    // root, 2 that it stops at middle, 1 that even the issuer of the leaf is absent, and -2 that
    // there is no chain.
    const struct {
        std::vector<const char*> chain;
        int result;
    } cases[] = {
        {{}, -2},
        {{"stranger.pem", "root.pem", "middle.pem"}, 0},
        {{"stranger.pem", "middle.pem"}, 2},
        {{"root.pem"}, 1},
    };
    for (const auto& each : cases) {
        CSslX509 certificate;
        ASSERT_EQ(certificate.SetCert("leaf.pem", "leaf.key"), 0);
        for (const char* file : each.chain)
            ASSERT_EQ(certificate.SetCA(file), 0);
        EXPECT_EQ(certificate.CheckCertificateChain(0), each.result);
        EXPECT_EQ(certificate.CheckCertificateChain(CSslX509::dropUnrelated), each.result);
        // The call before this one dropped the unrelated certificates. Where root.pem was the
        // whole chain, nothing is left, so 1 turns into -2; the other results stay.
        EXPECT_EQ(certificate.CheckCertificateChain(0), each.result == 1 ? -2 : each.result);
    }
}

TEST_F(SslX509, SerialAndSubjectAgreeWithOpenssl)
{
    const auto leaf = identity("leaf");
    unsigned char serial[32] = {};
    int length = 1;
    // One byte is too small for the serial. The call leaves the buffer alone and stores the needed
    // length in its argument, which the second call then uses.
    EXPECT_EQ(leaf->GetCertSN(serial, length), -2);
    EXPECT_EQ(serial[0], 0);
    ASSERT_EQ(leaf->GetCertSN(serial, length), 0);
    std::string expected = "serial=";
    // Writes the high half of a byte and then the low half: 0x4F becomes "4F".
    for (int i = 0; i < length; ++i)
        expected += {"0123456789ABCDEF"[serial[i] >> 4], "0123456789ABCDEF"[serial[i] & 15]};

    CertSubjectMsg subject;
    ASSERT_EQ(leaf->GetCertSubjectMsg(&subject), 30);
    // RFC 2253 prints the subject in reverse, so the common name, issued last, comes first.
    expected = expected + "\nsubject=CN=" + subject.commonName + ",OU=" + subject.organizationalUnit +
               ",O=" + subject.organization + ",L=" + subject.locality + ",ST=" + subject.stateOrProvince +
               ",C=" + subject.country + "\n";
    EXPECT_EQ(shell("openssl x509 -in leaf.pem -noout -serial -subject -nameopt RFC2253"), expected);

    issue("wordy", "/C=DE/L=" + std::string(100, 'x'));
    // The full lengths are counted, 2 + 100 = 102, although just the first 64 characters of the
    // locality are compared below.
    EXPECT_EQ(identity("wordy")->GetCertSubjectMsg(&subject), 102);
    EXPECT_EQ(std::string(subject.locality, 64), std::string(64, 'x'));
    EXPECT_STREQ(subject.organization, "");
    EXPECT_EQ(identity("stranger")->GetCertSubjectMsg(&subject), -1) << "it names no country";
}

TEST_F(SslX509, RevocationAgreesWithOpensslAndAForgedListIsRefused)
{
    issue("sibling", "/CN=Sibling", "middle");
    // The impostor bears the same subject as the real issuer but has another key, so its list can
    // be told from a true one by the signature alone.
    issue("impostor", "/C=DE/CN=Middle");
    revoke("leaf", "middle", "revoked.crl");
    // This list is valid and comes from the right issuer, but names another certificate than the
    // leaf.
    revoke("sibling", "middle", "clean.crl");
    revoke("sibling", "impostor", "forged.crl");
    shell("openssl crl -in revoked.crl -outform DER -out revoked.der");

    const struct {
        std::string file;
        int result;
        const char* verdict;
    } cases[] = {
        {"revoked.crl", 1, "certificate revoked"},
        {"revoked.der", 1, "certificate revoked"},
        {"clean.crl", 0, "leaf.pem: OK"},
        {"forged.crl", -1, "CRL signature failure"},
    };
    const auto leaf = identity("leaf");
    for (const auto& each : cases) {
        EXPECT_EQ(leaf->CheckCertIsRevoked(each.file.c_str()), each.result) << each.file;
        // The exit status is ignored because openssl is meant to fail for some of these lists; the
        // printed verdict is what counts.
        const CommandResult witness =
            runCommand("openssl verify -crl_check -CAfile root.pem -untrusted middle.pem -CRLfile " + each.file +
                       " leaf.pem 2>&1");
        EXPECT_TRUE(contains(witness.output, each.verdict)) << witness.output;
    }
    EXPECT_EQ(leaf->CheckCertIsRevoked("leaf.pem"), -1);
    EXPECT_TRUE(logged("CRL file is neither DER format nor PEM format."));
    EXPECT_EQ(leaf->CheckCertIsRevoked("missing.crl"), -1);

    CSslX509 alone;
    ASSERT_EQ(alone.SetCert("leaf.pem", "leaf.key"), 0);
    EXPECT_EQ(alone.CheckCertIsRevoked("forged.crl"), 0) << "without its issuer a list is believed";
    // Once the issuer is known, the signature can be checked and the same list is refused.
    ASSERT_EQ(alone.SetTrustCA("middle.pem"), 0);
    EXPECT_EQ(alone.CheckCertIsRevoked("forged.crl"), -1);
}

} // namespace
