/*
 * Runs named-pipe servers and their clients within one process. A server hands what it receives to
 * the attached callback and sends back the text that the callback points to; a raw socket client
 * reads these replies. Other tests cover who may hold a name, how a waiting connect ends, and a
 * server deleted from its own callback.
 */
#include "qxsdk/utils/NamePipe.h"

#include "qxsdk/infra/Semaphore.h"
#include "support/Environment.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <future>
#include <string>

using Tool::CNamePipe;

namespace {

/// A client that, unlike CNamePipe, reads the replies.
struct Peer {
    Peer()
    {
        const sockaddr_un address = {AF_UNIX, "\0pipe"};
        // The name starts with a zero byte and so lives in the abstract namespace; the length
        // counts that byte and the four letters, 5 in all.
        EXPECT_EQ(connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(sa_family_t) + 5), 0);
    }

    ~Peer() { close(fd); }

    std::string ask(const std::string& message, size_t replyLength) const
    {
        send(fd, message.data(), message.size(), MSG_NOSIGNAL);
        std::string reply(replyLength, '?');
        // Waits until the full reply length has come, so asking for more than the server sends
        // would hang while the connection stays open.
        reply.resize(std::max<ssize_t>(recv(fd, reply.data(), reply.size(), MSG_WAITALL), 0));
        return reply;
    }

    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
};

} // namespace

TEST(NamePipe, AnswersEachMessageWithTheLatestReply)
{
    // Must outlive the server, since the callback hands out pointers into this string.
    std::string reply;
    CNamePipe server("pipe");
    const CNamePipe::Callback callback([&](const char* message, uint32_t length, const char** text, uint32_t* size) {
        if (message[0] == '-')
            return;
        reply = std::to_string(length) + ";";
        *text = reply.c_str();
        *size = static_cast<uint32_t>(reply.size());
    });
    EXPECT_FALSE(server.detach(callback));
    EXPECT_TRUE(server.attach(callback));
    EXPECT_FALSE(server.attach([](const char*, uint32_t, const char**, uint32_t*) {}));
    ASSERT_TRUE(server.startServer());

    EXPECT_EQ(Peer().ask("-", 1), " ");
    const Peer next;
    // The 1030 bytes reach the callback as 1023 and 7, and each part gets its own reply.
    EXPECT_EQ(next.ask(std::string(1030, 'x'), 7), "1023;7;");
    // The message ends at the zero byte, so its length is 2.
    EXPECT_EQ(next.ask({"ab\0cd", 5}, 2), "2;");
    EXPECT_EQ(next.ask("-", 2), "2;");
    EXPECT_TRUE(server.detach(callback));
}

TEST(NamePipe, ANameServesOnlyWhileItsOneServerRuns)
{
    EXPECT_FALSE(CNamePipe::create(nullptr));
    EXPECT_FALSE(CNamePipe().startServer());
    // A socket address has 108 bytes for the name and the leading zero takes one, so 108 letters
    // are one too many.
    EXPECT_FALSE(CNamePipe(std::string(108, 'n').c_str()).startServer());

    EXPECT_FALSE(CNamePipe().connectServer());
    EXPECT_FALSE(CNamePipe(std::string(108, 'n').c_str()).connectServer());

    CNamePipe server("pipe");
    CNamePipe client("pipe");
    EXPECT_FALSE(client.write("x", 1));
    ASSERT_TRUE(server.startServer());
    EXPECT_FALSE(CNamePipe("pipe").startServer());
    EXPECT_TRUE(client.connectServer());
    EXPECT_TRUE(client.write("x", 1));

    server.close();
    EXPECT_TRUE(client.connectServer());
    EXPECT_FALSE(client.write("x", 1));
    EXPECT_TRUE(CNamePipe("pipe").startServer());
}

TEST(NamePipe, AClientWaitsForItsServerToStartOrForItsOwnClose)
{
    using namespace std::chrono_literals;
    CNamePipe client("later");
    auto connecting = std::async(std::launch::async, [&] { return client.connectServer(); });
    EXPECT_EQ(connecting.wait_for(100ms), std::future_status::timeout);
    CNamePipe server("later");
    ASSERT_TRUE(server.startServer());
    EXPECT_TRUE(connecting.get());
    EXPECT_TRUE(client.write("x", 1));

    CNamePipe lonely("nobody");
    auto waiting = std::async(std::launch::async, [&] { return lonely.connectServer(); });
    EXPECT_EQ(waiting.wait_for(100ms), std::future_status::timeout);
    // A close before the wait has begun is not the wait's to see.
    EXPECT_TRUE(eventually([&] { return lonely.close() && waiting.wait_for(10ms) == std::future_status::ready; }));
    EXPECT_FALSE(waiting.get());
}

TEST(NamePipe, ACallbackMayDestroyItsServer)
{
    // Static, because the callback's thread can still be inside post when the test returns.
    static Korva::Infra::CSemaphore destroyed;
    CNamePipe* server = new CNamePipe("short-lived");
    server->attach([server](const char*, uint32_t, const char**, uint32_t*) {
        // After this, the callback touches nothing that it captured.
        delete server;
        destroyed.post();
    });
    ASSERT_TRUE(server->startServer());
    CNamePipe client("short-lived");
    ASSERT_TRUE(client.connectServer() && client.write("x", 1));
    EXPECT_EQ(destroyed.pend(20000), 0);
}
