/*
 * Supplies the TLS tests with fresh certificates, an openssl process as the far end, and access to
 * the captured log. The fixture's constructor creates the certificate files in the working
 * directory, and the helpers then load them by name into sockets or pass them to openssl as
 * arguments. What the far end prints goes to one shared file, so a test can follow one such
 * process at a time.
 */
#pragma once

#include "foundation/PrintCapture.h"
#include "qxsdk/net/SslOptions.h"
#include "qxsdk/net/SslX509.h"
#include "support/Environment.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

/// Runs a shell command that must succeed, and returns its output.
inline std::string shell(const std::string& command)
{
    // The parentheses let the redirection cover a whole chain of commands, so error output from
    // any of them is captured.
    const CommandResult result = runCommand("(" + command + ") 2>&1");
    EXPECT_EQ(result.status, 0) << command << "\n" << result.output;
    return result.output;
}

inline bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

/// The openssl program as the other end of a connection. It ends when its input is closed.
class OpensslPeer {
public:
    explicit OpensslPeer(const std::string& arguments)
    {
        // Empties the file first, so that prints cannot match what an earlier peer wrote.
        writeFile("peer.txt", "");
        // With exec, no shell stays between the pipe and the program. The "e" closes the pipe in
        // other child processes; a copy left open there would keep this peer's input from ending,
        // and pclose would go on waiting. The limit of 60 seconds ends a peer that hangs.
        m_input.reset(popen(("exec timeout 60 openssl " + arguments + " >peer.txt 2>&1").c_str(), "we"));
        // A server must be listening before the test connects to it, so construction waits for its
        // announcement.
        if (arguments.starts_with("s_server")) {
            EXPECT_TRUE(prints("ACCEPT"));
        }
    }

    void say(const char* text)
    {
        std::fputs(text, m_input.get());
        // Without the flush the text would stay in the buffer of this process.
        std::fflush(m_input.get());
    }

    testing::AssertionResult prints(const std::string& text) const
    {
        // The peer writes at its own pace, so the file is read again until the text appears or the
        // wait runs out.
        return testing::AssertionResult(eventually([&] { return contains(readFile("peer.txt"), text); }))
               << readFile("peer.txt");
    }

private:
    // Destroying the pointer closes the peer's input and waits for the process to exit.
    std::unique_ptr<FILE, int (*)(FILE*)> m_input{nullptr, pclose};
};

/// Makes <name>.pem and <name>.key: "root" issues "middle", which issues "leaf"; "stranger" is its own issuer.
class TlsFixture : public testing::Test {
protected:
    static constexpr int verified = BQX::sslVerifyPeer;
    static constexpr int presented = BQX::sslOwnCertificate;

    // The order matters: an issuer's certificate and key must exist before it can sign the next
    // one.
    TlsFixture()
    {
        issue("root", "/C=DE/CN=Root");
        issue("middle", "/C=DE/CN=Middle", "root");
        issue("leaf", "/C=DE/ST=Bavaria/L=Munich/O=Works/OU=Line 4/CN=Leaf", "middle");
        issue("stranger", "/CN=Stranger");
    }

    // Without an issuer the certificate signs itself. The subject is put in single quotes for the
    // shell, so it may contain spaces.
    static void issue(const std::string& name, const std::string& subject, const std::string& issuer = "")
    {
        shell("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -noenc -keyout " + name + ".key -out " +
              name + ".pem -subj '" + subject + "'" +
              (issuer.empty() ? "" : " -CA " + issuer + ".pem -CAkey " + issuer + ".key"));
    }

    /// The certificate `name` with its chain, trusting "root".
    static std::unique_ptr<BQX::CSslX509> identity(const std::string& name)
    {
        auto certificate = std::make_unique<BQX::CSslX509>();
        EXPECT_EQ(certificate->SetCert((name + ".pem").c_str(), (name + ".key").c_str(), "password"), 0);
        // Of the names made here, the leaf alone has an intermediate issuer that must be added to
        // reach the root.
        if (name == "leaf") {
            EXPECT_EQ(certificate->SetCA("middle.pem"), 0);
        }
        EXPECT_EQ(certificate->SetTrustCA("root.pem"), 0);
        return certificate;
    }

    static void identify(auto& socket, const std::string& name, int flags)
    {
        // After release the helper no longer frees the certificate; the raw pointer goes to the
        // socket.
        socket.SetOption(BQX::sslOptionCertificate, flags, identity(name).release());
    }

    static void setCiphers(auto& socket, const char* list)
    {
        // Passes a heap copy, with one byte more for the terminator, and keeps no pointer to it.
        socket.SetOption(BQX::sslOptionCiphers, 1, std::strcpy(new char[std::strlen(list) + 1], list));
    }

    // Looks once and does not wait, so the message must have been written before this call.
    testing::AssertionResult logged(const std::string& text)
    {
        const std::string lines = m_log.take();
        return testing::AssertionResult(contains(lines, text)) << lines;
    }

    /// Makes openssl present "leaf" and insist on a certificate that leads to "root".
    const std::string asStrictLeaf =
        " -cert leaf.pem -key leaf.key -cert_chain middle.pem -verifyCAfile root.pem -verify_return_error";
    const std::string asStranger = " -cert stranger.pem -key stranger.key";

private:
    PrintCapture m_log;
};
