/*
 * Checks TCP connecting, accepting and transferring between two streams on loopback, and what
 * callers see when a peer refuses, closes, or stops reading. Connects that do not block return 0
 * at once, and their outcome is polled afterwards. The later tests start from a connected pair
 * built by the fixture. Throughout, 0 from a receive means that no data came in time, while -1
 * means that the connection failed or ended.
 */
#include "qxsdk/net/SockAcceptor.h"

#include "support/Environment.h"

#include <gmock/gmock.h>

#include <future>
#include <memory>

namespace {

using namespace BQX;

// Time-outs are in microseconds. The 20 seconds bound a wait that should end early by itself.
constexpr int patientUs = 20'000'000;
// These 20 milliseconds are for waits that are expected to run out.
constexpr int brieflyUs = 20'000;

int outcomeOf(CSockStream& stream)
{
    EXPECT_TRUE(eventually([&] { return stream.GetConnectStatus() != CSockStream::statusConnecting; }));
    return stream.GetConnectStatus();
}

template <typename Address>
void connectAndTalk(const char* host)
{
    const Address serverAddress(host, 4100);
    Address clientAddress(host, 4101), peer;
    CSockAcceptor acceptor;
    ASSERT_EQ(acceptor.Open(serverAddress), 0);
    ASSERT_EQ(acceptor.Open(serverAddress), 0) << "the first listener must have been closed";
    // Nobody has connected yet, and without blocking mode Accept returns null at once.
    EXPECT_EQ(acceptor.Accept(), nullptr);

    CSockStream client;
    ASSERT_EQ(client.Connect(serverAddress, &clientAddress), 0);
    ASSERT_EQ(outcomeOf(client), CSockStream::statusConnected);
    // Blocking mode lets Accept wait for the connection. The refused call must leave it in the
    // queue, because the next Accept has to obtain that same connection.
    acceptor.SetBlockOpt(true);
    EXPECT_EQ(acceptor.Accept(client), -1) << "an open stream must not swallow the connection";
    const std::unique_ptr<CSockStream> server(acceptor.Accept(&peer));
    ASSERT_TRUE(server);
    EXPECT_TRUE(peer == clientAddress);

    // The seventh byte stays zero and ends the string for the comparison below.
    char text[7] = {};
    EXPECT_EQ(server->Recv(text, 6), 0);
    const BQX::iovec pieces[] = {{3, "one"}, {3, "two"}};
    EXPECT_EQ(client.WriteV(pieces, 2), 6);
    EXPECT_EQ(server->Recv(text, 0), 0);
    // With a time-out of 0 the call may not take part of the data: the next call still has to
    // return all six bytes.
    EXPECT_EQ(server->Recv_n(text, 6, 0), 0);
    EXPECT_EQ(server->Recv_n(text, 6, patientUs), 6);
    EXPECT_STREQ(text, "onetwo");
}

TEST(SockStream, ConnectsAndTalksInBothFamilies)
{
    connectAndTalk<CSockAddrIPv4>("127.0.0.1");
    connectAndTalk<CSockAddrIPv6>("::1");
}

TEST(SockStream, ReportsARefusedConnection)
{
    // Nothing listens on this port, so loopback refuses the connection. Without blocking, Connect
    // still returns 0 and the refusal shows in the status.
    const CSockAddrIPv4 closedPort("127.0.0.1", 4102);
    CSockStream stream;
    ASSERT_EQ(stream.Connect(closedPort), 0);
    EXPECT_EQ(outcomeOf(stream), CSockStream::statusFailed);
    EXPECT_EQ(stream.GetConnectStatus(), CSockStream::statusFailed) << "the system reports the error only once";

    // In blocking mode the refusal is the result of Connect itself, and the stream is closed
    // afterwards.
    stream.SetBlockOpt(true);
    EXPECT_EQ(stream.Connect(closedPort), -1);
    EXPECT_FALSE(stream.IsValid());

    // An IPv6 local address cannot be combined with an IPv4 remote one.
    CSockAddrIPv6 otherFamily("::1", 4103);
    EXPECT_EQ(stream.Connect(closedPort, &otherFamily), -1);
    EXPECT_EQ(stream.GetConnectStatus(), CSockStream::statusFailed);
}

// Gives a test two connected streams. The acceptor lives only inside SetUp, so the accepted
// connection has to outlast its listener.
class ConnectedStreams : public testing::Test {
protected:
    void SetUp() override
    {
        const CSockAddrIPv4 address("127.0.0.1", 4104);
        CSockAcceptor acceptor;
        acceptor.SetBlockOpt(true);
        ASSERT_EQ(acceptor.Open(address), 0);
        ASSERT_EQ(client.Connect(address), 0);
        ASSERT_EQ(acceptor.Accept(server), 0);
    }

    CSockStream client, server;
    char buffer[100] = {};
};

TEST_F(ConnectedStreams, AShortReceiveEndsWithTheTimeOutOrThePeersClose)
{
    EXPECT_EQ(server.Recv_n(buffer, 100, brieflyUs), 0);
    ASSERT_EQ(client.Send(buffer, 60), 60);
    int received = 0;
    // The 60 bytes may need longer than one brief wait, so calls that return 0 are repeated until
    // one returns something else.
    EXPECT_TRUE(eventually([&] { return (received = server.Recv_n(buffer, 100, brieflyUs)) != 0; }));
    EXPECT_EQ(received, 60);

    ASSERT_EQ(client.Send(buffer, 30), 30);
    client.Close();
    // The close ends the wait early: the 30 bytes already sent come back as a short count, and the
    // call after it reports the end with -1.
    EXPECT_EQ(server.Recv_n(buffer, 100, patientUs), 30);
    EXPECT_EQ(server.Recv_n(buffer, 100, patientUs), -1);
    // A plain recv returns 0 at an orderly close and leaves errno alone. Clearing errno first
    // proves that ECONNRESET was set by this Recv.
    errno = 0;
    EXPECT_EQ(server.Recv(buffer, 100), -1);
    EXPECT_EQ(errno, ECONNRESET);
}

TEST_F(ConnectedStreams, WritingToADeadPeerFailsWithoutASignal)
{
    server.Close();
    // The first write after the close can still succeed, since the peer's reset arrives later.
    // Writes after the reset would normally raise SIGPIPE and end the test process.
    EXPECT_TRUE(eventually([&] { return client.Send("x", 1) == -1; }));
    const BQX::iovec piece{1, "x"};
    EXPECT_EQ(client.Send("x", 1), -1);
    EXPECT_EQ(client.Send_n("x", 1, patientUs), -1);
    EXPECT_EQ(client.WriteV(&piece, 1), -1);
}

// Out-of-band data is what the system reports as an exception on a stream socket.
TEST_F(ConnectedStreams, AnExceptionOnTheSocketFailsBothTransfersAndIsLogged)
{
    // Neither transfer below consumes this byte, so the exception is still pending when Send_n
    // runs.
    ASSERT_EQ(::send(server.GetHandle(), "!", 1, MSG_OOB), 1);
    EXPECT_EQ(client.Recv_n(buffer, 1, patientUs), -1);
    ASSERT_EQ(client.SetSockSendBuf(32768), 0);
    const std::string bulk(1 << 20, 'x');
    EXPECT_EQ(client.Send_n(bulk.data(), static_cast<uint32_t>(bulk.size()), patientUs), -1);

    const std::string log = readFile("state/qxsdk/qxsdk.log");
    EXPECT_THAT(log, testing::HasSubstr("Recv_n] Recv_n error, socket exception\n"));
    EXPECT_THAT(log, testing::HasSubstr("Send_n] Send_n error, socket exception\n"));
}

TEST_F(ConnectedStreams, ACongestedSendStopsAtItsTimeOutAndCanBeResumed)
{
    ASSERT_EQ(client.SetSockSendBuf(32768), 0);
    // The getter returns the size that was asked for, although Linux itself reports twice that
    // value.
    EXPECT_EQ(client.GetSockSendBuf(), 32768);
    ASSERT_EQ(server.SetSockRecvBuf(100000), 0);
    EXPECT_EQ(server.GetSockRecvBuf(), 100000);

    constexpr int size = 1 << 20;
    std::string sent(size, 0), received(size, 0);
    // The period of 251 does not divide the usual block sizes. Data shifted by 4096 bytes, for
    // example, is 80 steps off in the pattern, so a lost or repeated block is noticed.
    for (int i = 0; i < size; ++i)
        sent[i] = static_cast<char>(i % 251);

    client.SetBlockOpt(true);
    // Nobody reads yet, so the buffers fill up and the call must return a partial count after its
    // time-out, even in blocking mode. The second call goes on at that offset while the reader
    // drains the other end.
    const int first = client.Send_n(sent.data(), size, brieflyUs);
    ASSERT_GT(first, 0);
    ASSERT_LT(first, size);
    auto reader = std::async(std::launch::async, [&] { return server.Recv_n(received.data(), size, patientUs); });
    EXPECT_EQ(client.Send_n(sent.data() + first, size - first, patientUs), size - first);
    EXPECT_EQ(reader.get(), size);
    EXPECT_TRUE(received == sent);
}

} // namespace
