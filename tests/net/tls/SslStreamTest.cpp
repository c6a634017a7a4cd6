/*
 * Tests TLS over TCP, first against the openssl program and then between an acceptor and a client
 * in one process. The fixture identifies the acceptor before opening it, and runs Accept on a
 * second thread while Connect runs on the first, since a handshake needs both sides at once. The
 * tests follow a connection through verification, partial reads, congestion and close, and also
 * cover handshakes that fail or get no answer.
 */
#include "TlsFixture.h"
#include "qxsdk/net/SockAcceptor.h"
#include "qxsdk/net/SslAcceptor.h"

#include <sys/socket.h>

#include <future>

namespace {

using namespace BQX;

constexpr int patientUs = 20'000'000;

// A peer that closes early or a wait that runs out yields a shorter text than asked for, so
// comparing the text also checks the length.
std::string receive(CSslStream& stream, uint32_t length)
{
    std::string text(length, 0);
    const int size = stream.Recv_n(text.data(), length, patientUs);
    return size < 0 ? "error" : text.substr(0, size);
}

class SslStream : public TlsFixture {
protected:
    SslStream()
    {
        // Handshake time-outs are in milliseconds, unlike the microseconds given to Recv_n and
        // Send_n. Both limits here come to 20 seconds.
        uint32_t patientMs = 20'000;
        client.SetOption(sslOptionHandshakeTimeout, 0, &patientMs);
    }

    void listen(int flags)
    {
        // The certificate has to be set before Open, which fails without one.
        identify(acceptor, "leaf", flags);
        ASSERT_EQ(acceptor.Open(address), 0);
    }

    void connectPair()
    {
        // If Connect fails, the function returns early and the destructor of this future still
        // waits until Accept has returned.
        auto accepted = std::async(std::launch::async, [&] { return acceptor.Accept(server); });
        ASSERT_EQ(client.Connect(address), 0);
        ASSERT_EQ(accepted.get(), 0);
    }

    const CSockAddrIPv4 address{"127.0.0.1", 4433};
    const std::string opensslServer = "s_server -accept 127.0.0.1:4433 -naccept 1";
    const std::string opensslClient = "s_client -connect 127.0.0.1:4433";
    CSslAcceptor acceptor;
    CSslStream client, server;
};

TEST_F(SslStream, TalksToAnOpensslServer)
{
    for (const std::string version : {"1_2", "1_3"}) {
        OpensslPeer peer(opensslServer + asStrictLeaf + " -Verify 2 -tls" + version);
        identify(client, "leaf", verified | presented);
        setCiphers(client, "ECDHE-ECDSA-AES128-SHA");
        ASSERT_EQ(client.Connect(address), 0);
        // The cipher list set above governs TLS 1.2 and below. TLS 1.3 chooses among its own
        // suites, whose names begin with TLS_, so that round checks the prefix alone.
        EXPECT_TRUE(peer.prints(version == "1_2" ? "CIPHER is ECDHE-ECDSA-AES128-SHA" : "CIPHER is TLS_"));

        // The empty piece in the middle must neither end the write nor count: 4 + 0 + 5 = 9.
        const BQX::iovec pieces[] = {{4, "good"}, {0, ""}, {5, " day\n"}};
        EXPECT_EQ(client.WriteV(pieces, 3), 9);
        EXPECT_TRUE(peer.prints("good day"));
        peer.say("likewise\n");
        EXPECT_EQ(receive(client, 9), "likewise\n");

        CSslX509 certificate;
        CertSubjectMsg subject{};
        EXPECT_EQ(client.GetPeerCert(&certificate), 0);
        certificate.GetCertSubjectMsg(&subject);
        EXPECT_STREQ(subject.commonName, "Leaf");
        client.Close();
    }
}

TEST_F(SslStream, RefusesAnUntrustedServerOnlyWhenAskedToVerify)
{
    // The server takes two connections: the one that the verifying client breaks off, and the one
    // of the plain stream at the end.
    OpensslPeer peer("s_server -accept 127.0.0.1:4433 -naccept 2" + asStranger);
    identify(client, "leaf", verified);
    EXPECT_EQ(client.Connect(address), -1);
    EXPECT_TRUE(logged("certificate verify failed"));
    EXPECT_FALSE(client.IsValid());
    EXPECT_EQ(client.Send("x", 1), -1);
    // A stream without options does not verify its peer, so the same stranger is accepted.
    EXPECT_EQ(CSslStream().Connect(address), 0);
}

TEST_F(SslStream, AcceptsOnlyATrustedOpensslClient)
{
    listen(presented | verified);
    // The empty string starts a client with no certificate at all, which must be refused just like
    // one with an unknown issuer. The acceptor stays open through both failures.
    for (const std::string& untrusted : {asStranger, std::string()}) {
        const OpensslPeer peer(opensslClient + untrusted);
        EXPECT_EQ(acceptor.Accept(), nullptr);
        EXPECT_TRUE(logged("SSL_accept failed"));
    }

    OpensslPeer peer(opensslClient + asStrictLeaf);
    CSockAddrIPv4 from;
    const std::unique_ptr<CSslStream> stream(acceptor.Accept(&from));
    ASSERT_TRUE(stream);
    // The openssl client gets its port from the system, so only the IP address can be compared.
    EXPECT_EQ(from.GetIp(), address.GetIp());
    // Closing the acceptor must not touch the stream that it has already handed out.
    acceptor.Close();
    peer.say("good day\n");
    EXPECT_EQ(receive(*stream, 9), "good day\n");
    EXPECT_EQ(stream->Send_n("likewise\n", 9, patientUs), 9);
    EXPECT_TRUE(peer.prints("likewise"));
}

TEST_F(SslStream, ARecordCanBeReadInPiecesAndADeadPeerRaisesNoSignal)
{
    listen(presented);
    connectPair();
    char byte = 0;
    CSslX509 certificate;
    // The client was given no certificate, so there is none to fetch.
    EXPECT_EQ(server.GetPeerCert(&certificate), -2);
    EXPECT_EQ(server.Recv(&byte, 1), 0);

    ASSERT_EQ(client.Send("onetwo", 6), 6);
    // TLS decrypts a record as a whole, so the first read takes all six bytes off the socket and
    // leaves three inside the TLS layer. The second read must look there before it waits for the
    // socket.
    EXPECT_EQ(receive(server, 3), "one");
    EXPECT_EQ(receive(server, 3), "two") << "these bytes have left the descriptor already";

    client.Close();
    EXPECT_EQ(receive(server, 1), "error");
    EXPECT_TRUE(logged("ssl peek error! 6"));
    // A write can still succeed until the reset from the closed peer arrives, hence the
    // repetition.
    EXPECT_TRUE(eventually([&] { return server.Send("x", 1) == -1; }));
    EXPECT_EQ(server.Send_n("x", 1, patientUs), -1);
}

TEST_F(SslStream, ACongestedSendCanBeResumedAndSurvivesTheSendersClose)
{
    listen(presented);
    constexpr int size = 16 << 20; // More than the socket buffers grow to.
    std::string sent(size, 0);
    // Marks one byte in 97 and leaves the others zero; byte 291, for example, holds 291 - 251 =
    // 40.
    for (int i = 0; i < size; i += 97)
        sent[i] = static_cast<char>(i % 251);

    // The first round sends from client to server, the second from server to client.
    for (const auto& ends : {std::pair(&client, &server), std::pair(&server, &client)}) {
        connectPair();
        // The reader starts later, so the call must give up after 100 milliseconds. Its count may
        // be 0, and the resumed send works from there too.
        const int first = ends.first->Send_n(sent.data(), size, 100'000);
        ASSERT_GE(first, 0);
        ASSERT_LT(first, size);
        auto received = std::async(std::launch::async, [&] { return receive(*ends.second, size); });
        EXPECT_EQ(ends.first->Send_n(sent.data() + first, size - first, patientUs), size - first);
        // Data may still be on its way when the sender closes; the reader must nevertheless get
        // all 16 MiB.
        ends.first->Close();
        EXPECT_TRUE(received.get() == sent);
    }
}

TEST_F(SslStream, AHandshakeWithASilentPeerTimesOut)
{
    // Nothing listens on the port yet, so this fails at the TCP connection, before any handshake.
    EXPECT_EQ(client.Connect(address), -1);
    EXPECT_TRUE(logged("connect error!"));

    uint32_t timeoutMs = 50;
    listen(presented);
    acceptor.SetOption(sslOptionHandshakeTimeout, 1, &timeoutMs);
    // This peer speaks plain TCP and never sends a greeting, so Accept must give up after 50
    // milliseconds.
    CSockStream silentClient;
    ASSERT_EQ(silentClient.Connect(address), 0);
    EXPECT_EQ(acceptor.Accept(server), -1);

    client.SetOption(sslOptionHandshakeTimeout, 0, &timeoutMs);
    // The system completes the TCP connection for a listening socket even if nobody calls Accept.
    // Connect therefore gets as far as the handshake and waits there for an answer that does not
    // come.
    EXPECT_EQ(client.Connect(address), -1);
    EXPECT_TRUE(logged("SSL_connect error:2"));
    EXPECT_FALSE(client.IsValid());
}

TEST_F(SslStream, ASocketThatRefusesItsTimeOutsOrRaisesAnExceptionFailsItsCallAndSaysSo)
{
    uint32_t timeoutMs = 50;
    listen(presented);
    acceptor.SetOption(sslOptionHandshakeTimeout, 1, &timeoutMs);
    // The stream passed in was never connected and has no valid descriptor, so setting its
    // time-outs fails.
    EXPECT_EQ(acceptor.Accept(server, new CSockStream), -1);
    EXPECT_TRUE(logged("set_sock_timeout :Set SO_RCVTIMEO failed!, Bad file descriptor"));

    // Out-of-band data, which TLS never sends, is what a socket reports as an exception.
    connectPair();
    ASSERT_EQ(::send(server.GetHandle(), "!", 1, MSG_OOB), 1);
    char byte = 0;
    EXPECT_EQ(client.Recv_n(&byte, 1, patientUs), -1);
    EXPECT_TRUE(logged("Recv_n : Recv_n error, socket exception!"));
    const std::string bulk(1 << 20, 'x');
    EXPECT_EQ(client.Send_n(bulk.data(), static_cast<uint32_t>(bulk.size()), patientUs), -1);
    EXPECT_TRUE(logged("Send_n : Send_n error, socket exception!"));
}

TEST_F(SslStream, AnAcceptorListensOnlyWhileItHasACertificate)
{
    EXPECT_EQ(acceptor.Open(address), -1);
    EXPECT_TRUE(logged("server need the certificate compulsorily"));
    // An empty certificate object gets past SetOption and is found unusable when Open builds its
    // TLS context.
    acceptor.SetOption(sslOptionCertificate, presented, new CSslX509);
    EXPECT_EQ(acceptor.Open(address), -1);
    EXPECT_TRUE(logged("SSL_CTX_use_certificate failed"));

    shell("cp stranger.pem cacert.pem && cp stranger.key privkey.pem");
    ASSERT_EQ(acceptor.SetPemPath("."), 0);
    // A failed SetPemPath leaves the earlier certificate in force, as the next Open shows.
    EXPECT_EQ(acceptor.SetPemPath("missing"), -1);
    ASSERT_EQ(acceptor.Open(address), 0);
    // Opening an acceptor that already listens logs an error but returns 0, and it goes on
    // accepting.
    ASSERT_EQ(acceptor.Open(address), 0);
    EXPECT_TRUE(logged("ssl open error!"));
    connectPair();

    acceptor.Close();
    EXPECT_EQ(acceptor.Accept(server), -1);
    // Close ends more than the listening: Open worked twice above and now fails, with no new
    // certificate given.
    EXPECT_EQ(acceptor.Open(address), -1);
    // An unknown type is reported in the log alone; the result is still 0.
    EXPECT_EQ(client.SetOption(sslOptionProtocols, 7, nullptr), 0);
    EXPECT_TRUE(logged("Unknown Option 2 Type 7 !"));
}

} // namespace
