/*
 * Passes datagrams between sockets over loopback, with sender and receiver in the same thread.
 * Reads that expect data go through a helper that first waits up to ten seconds for the socket to
 * become readable. The cases cover unicast in both address families, group membership, and the
 * effect of naming a remote peer.
 */
#include "qxsdk/net/SockDgram.h"

#include "platform/Wait.h"
#include "support/Environment.h"

#include <gtest/gtest.h>

namespace {

using namespace BQX;
using namespace Korva::Platform;

bool arrives(const CSock& socket)
{
    return waitReadable(socket.GetHandle(), deadlineIn(std::chrono::seconds(10))) == WaitResult::ready;
}

// A wait that runs out gives an empty string, just as a result of 0 does, so a lost datagram shows
// up as "" and a failed read as "error".
std::string receive(CSockDgram& socket, CSockAddr* from = nullptr)
{
    char buffer[16];
    const int size = arrives(socket) ? socket.Recv(buffer, sizeof buffer, from) : 0;
    return size < 0 ? "error" : std::string(buffer, size);
}

template <typename Address>
void exchange(const char* host)
{
    const Address serverAddress(host, 4000), clientAddress(host, 4001);
    CSockDgram server, client;
    ASSERT_EQ(server.Open(&serverAddress), 0);
    ASSERT_EQ(client.Open(&clientAddress), 0);
    // No remote address is set yet, so a send that names no receiver must fail.
    EXPECT_EQ(client.Send("x", 1), -1);
    ASSERT_EQ(client.SetRemote(&serverAddress), 0);

    // Both pieces travel in one datagram, so 3 + 3 = 6 bytes are written and a single read returns
    // them joined.
    const BQX::iovec pieces[] = {{3, "one"}, {3, "two"}};
    EXPECT_EQ(client.WriteV(pieces, 2), 6);
    Address sender;
    EXPECT_EQ(receive(server, &sender), "onetwo");
    EXPECT_TRUE(sender == clientAddress);

    // These 25 bytes exceed the 16-byte buffer of the helper. The read must report an error and
    // still use up the datagram, so that the next read finds "short".
    EXPECT_EQ(server.Send("longer than sixteen bytes", 25, &sender), 25);
    EXPECT_EQ(server.Send("short", 5, &sender), 5);
    EXPECT_EQ(receive(client), "error");
    EXPECT_EQ(receive(client), "short");
    char byte = 0;
    EXPECT_EQ(client.Recv(&byte, 1), 0);
}

TEST(SockDgram, ExchangesInBothFamiliesAndRefusesOversizeDatagrams)
{
    exchange<CSockAddrIPv4>("127.0.0.1");
    exchange<CSockAddrIPv6>("::1");
}

TEST(SockDgram, HearsOnlyTheGroupsThatItJoinedItself)
{
    // The loopback device does not have its multicast flag set by default, and the joins below go
    // through it.
    ASSERT_EQ(runCommand("ip link set lo multicast on").status, 0);
    // Both groups share port 5001, so the port alone cannot keep their datagrams apart.
    const CSockAddrIPv4 first("239.1.2.3", 5001), second("239.1.2.4", 5001);
    CSockDgram inFirst, inSecond, sender;
    ASSERT_EQ(inFirst.Open(&first, true, htonl(INADDR_LOOPBACK)), 0);
    ASSERT_EQ(inSecond.Open(&second, true, htonl(INADDR_LOOPBACK)), 0);
    ASSERT_EQ(sender.Open(nullptr), 0);
    ASSERT_EQ(sender.SetMulticastIF("127.0.0.1"), 0);

    sender.Send("first", 5, &first);
    sender.Send("second", 6, &second);
    EXPECT_EQ(receive(inFirst), "first");
    EXPECT_EQ(receive(inSecond), "second");
    EXPECT_EQ(inFirst.LeaveMulticastGroup("127.0.0.1"), 0);
    EXPECT_EQ(inFirst.LeaveMulticastGroup("127.0.0.1"), -1);
}

TEST(SockDgram, ConnectsOnlyToUnicastPeersAndDiscardsAtMost21)
{
    // The last byte, 15, is 1111 in binary, the way the broadcast address of a small subnet ends.
    // SetRemote returns 0 for it but leaves the socket without a peer.
    const CSockAddrIPv4 local("127.0.0.1", 4000), likeBroadcast("127.0.0.15", 4000);
    CSockDgram socket;
    EXPECT_EQ(socket.Open(nullptr, true), -1);
    ASSERT_EQ(socket.Open(&local), 0);
    CSockAddrIPv4 peer;
    EXPECT_EQ(socket.SetRemote(&likeBroadcast), 0);
    EXPECT_EQ(socket.GetRemoteAddr(&peer), -1);
    EXPECT_EQ(socket.SetRemote(&local), 0);
    EXPECT_EQ(socket.GetRemoteAddr(&peer), 0);

    // The socket is now connected to its own address and receives what it sends. Of 22 datagrams,
    // clearRecvCache drops 21 and "22" remains.
    for (int i = 1; i <= 22; ++i)
        socket.Send(std::to_string(i).c_str(), std::to_string(i).size());
    ASSERT_TRUE(arrives(socket));
    socket.clearRecvCache();
    EXPECT_EQ(receive(socket), "22");
}

} // namespace
