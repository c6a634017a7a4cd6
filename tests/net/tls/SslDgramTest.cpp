/*
 * Runs DTLS handshakes and transfers against the openssl program, and between two sockets of the
 * class under test. A server is opened on an address first and then waits in AcceptX for one peer,
 * while a client goes straight to Connect. Where both ends live in this process, one handshake
 * runs on a second thread, because each side waits for the other. The last test checks that a
 * refused call leaves the socket open or closed as it was before.
 */
#include "qxsdk/net/SslDgram.h"
#include "TlsFixture.h"
#include "platform/Wait.h"
#include "qxsdk/net/SockDgram.h"

#include <future>

namespace {

using namespace BQX;
using namespace Korva::Platform;

// A length below the size of the waiting record reads just its first part; the rest stays for the
// next call.
std::string receive(CSslDgram& socket, uint32_t length = 100)
{
    std::string text(length, 0);
    const int size = socket.Recv(text.data(), length);
    return size < 0 ? "error" : text.substr(0, size);
}

class SslDgram : public TlsFixture {
protected:
    const CSockAddrIPv4 address{"127.0.0.1", 4434};
    // Newer OpenSSL releases accept DTLS 1.0 only at security level 0, hence the cipher string.
    const std::string dtls = " -dtls1 -cipher DEFAULT:@SECLEVEL=0";
    const std::string opensslServer = "s_server -accept 127.0.0.1:4434 -naccept 1" + dtls;
    const std::string opensslClient = "s_client -connect 127.0.0.1:4434" + dtls;
    CSslDgram client, server;
};

TEST_F(SslDgram, TalksToATrustedOpensslServerOnly)
{
    identify(client, "leaf", verified | presented);
    {
        // Leaving this block closes the peer's input and waits for its exit, which frees the port
        // for the next server.
        const OpensslPeer peer(opensslServer + asStranger);
        EXPECT_EQ(client.Connect(&address), -1);
        EXPECT_TRUE(logged("certificate verify failed"));
    }

    // With -Verify the server insists on a client certificate, so a successful Connect also proves
    // that the client presented its own.
    OpensslPeer peer(opensslServer + asStrictLeaf + " -Verify 2");
    setCiphers(client, "ECDHE-ECDSA-AES128-SHA");
    ASSERT_EQ(client.Connect(&address), 0);
    EXPECT_TRUE(peer.prints("CIPHER is ECDHE-ECDSA-AES128-SHA"));
    EXPECT_EQ(client.Send("good day\n", 9), 9);
    EXPECT_TRUE(peer.prints("good day"));
    peer.say("likewise\n");
    EXPECT_EQ(receive(client), "likewise\n");
}

TEST_F(SslDgram, AcceptsATrustedOpensslClientOnly)
{
    identify(server, "leaf", verified | presented);
    ASSERT_EQ(server.Open(&address), 0);
    {
        const OpensslPeer peer(opensslClient + asStranger);
        // The refused handshake must leave the server open, because AcceptX is called again below
        // without another Open.
        EXPECT_EQ(server.AcceptX(), -1);
        EXPECT_TRUE(logged("certificate verify failed"));
    }

    OpensslPeer peer(opensslClient + asStrictLeaf);
    ASSERT_EQ(server.AcceptX(), 0);
    peer.say("good day\n");
    EXPECT_EQ(receive(server), "good day\n");
    EXPECT_EQ(server.Send("likewise\n", 9), 9);
    EXPECT_TRUE(peer.prints("likewise"));
    EXPECT_TRUE(peer.prints("Protocol  : DTLSv1\n"));
}

TEST_F(SslDgram, RepeatsALostGreetingAndThenHearsOnlyItsPeer)
{
    // An address that CSockDgram::SetRemote would take for a broadcast.
    const CSockAddrIPv4 host("127.0.0.15", 4434);
    identify(server, "leaf", presented);
    ASSERT_EQ(server.Open(&host), 0);
    auto connected = std::async(std::launch::async, [&] { return client.Connect(&host); });
    // The first greeting has to be in the queue before it can be thrown away.
    ASSERT_EQ(waitReadable(server.GetHandle(), deadlineIn(std::chrono::seconds(20))), WaitResult::ready);
    // Reading a datagram into a buffer of length 0 discards it whole. The handshake can then
    // succeed only if the client sends its greeting again.
    ASSERT_EQ(recv(server.GetHandle(), nullptr, 0, 0), 0);
    ASSERT_EQ(server.AcceptX(), 0);
    ASSERT_EQ(connected.get(), 0);

    // This socket has another port than the client. After the handshake the server must not see
    // its datagram, so a read without blocking returns nothing.
    CSockDgram intruder;
    ASSERT_EQ(intruder.Open(nullptr), 0);
    ASSERT_EQ(intruder.Send("noise", 5, &host), 5);
    server.SetBlockOpt(false);
    EXPECT_EQ(receive(server), "");
    server.SetBlockOpt(true);
    ASSERT_EQ(server.Send("onetwo", 6), 6);
    ASSERT_EQ(waitReadable(client.GetHandle(), deadlineIn(std::chrono::seconds(20))), WaitResult::ready);
    // Six bytes sent as one record are read as 3 + 3. On a plain datagram socket, a short read
    // would lose the remainder.
    EXPECT_EQ(receive(client, 3), "one");
    EXPECT_EQ(receive(client), "two");

    client.Close();
    EXPECT_EQ(receive(server), "error");
    EXPECT_TRUE(logged("ssl peek error! 6"));
}

TEST_F(SslDgram, AFailedStartLeavesTheSocketAsItWas)
{
    // The refused call is evaluated as an argument, so its log line and its effect on the socket
    // are already there when the body checks them.
    const auto refuses = [&](int result, const char* line, bool open) {
        EXPECT_EQ(result, -1) << line;
        EXPECT_TRUE(logged(line));
        EXPECT_EQ(client.IsValid(), open) << line;
    };
    const CSockAddrIPv6 remote6("::1", 4434), local6("::1", 4435);
    refuses(client.AcceptX(), "Before invoking AcceptX()", false);
    refuses(client.Connect(nullptr), "DTLS GetIpStr from remote failed!", false);
    refuses(client.Connect(&remote6, &local6), "getsockname:errno=", false);
    // No server runs on this port here, so the attempt fails and the client must end up closed
    // again.
    refuses(client.Connect(&address), "SSL_connect error:5", false);
    refuses(client.Accept(&address), "server need the certificate compulsorily", false);

    // From here on the socket is open, and the refused calls must not close it.
    ASSERT_EQ(client.Open(&address), 0);
    refuses(client.Open(&address), "open failed!", true);
    refuses(client.Connect(&address), "DTLS connection had been build", true);
    refuses(client.Accept(&address), "DTLS connection had been build", true);
    // The socket is bound to an IPv4 address, so an IPv6 remote cannot be set.
    refuses(client.AcceptX(&remote6), "DTLS Server SetRemote failed!", true);
}

} // namespace
