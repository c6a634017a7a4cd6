// A sibling program: it registers a factory, obtains its object from the registry, and has the object answer a
// datagram. It first reports how many threads the loaded library left it with.

#include <qxsdk/component/Component.h>
#include <qxsdk/infra/GlobalLog.h>
#include <qxsdk/net/SockDgram.h>
#include <qxsdk/utils/TextFunctions.h>

#include <cstdio>
#include <filesystem>
#include <string>

using namespace Korva;

namespace {

class IGreeter : public Component::IUnknown {
public:
    // Factory registers and unregisters itself under this text, so both calls must use the same
    // one.
    static const char* iid() { return "Greeter"; }

    class IFactory : public Component::IFactoryUnknown {
    public:
        // The "hello " that main passes to getComponentInstance arrives here as the greeting.
        virtual IGreeter* create(const Infra::CString& greeting) = 0;
    };

    virtual void answer(BQX::CSockDgram& socket) = 0;
};

class Greeter final : public IGreeter {
public:
    explicit Greeter(const Infra::CString& greeting) : m_greeting(greeting) {}
    ~Greeter() override { std::puts("destroyed"); }

    // The object deletes itself, so it must have been made with new, as Factory::create does.
    void destroy() override { delete this; }
    Infra::CVersion getVersion() override { return {"Greeter", 1, 0, 0, "", __DATE__}; }

    void answer(BQX::CSockDgram& socket) override
    {
        // Recv may fill 31 of the 32 bytes, so the last stays zero and ends the text.
        char name[32] = {};
        BQX::CSockAddrIPv4 sender;
        socket.Recv(name, sizeof name - 1, &sender);
        // With "hello " and "world" the reply is 11 bytes, sent without a terminator to the
        // address that Recv stored in sender.
        const Infra::CString reply = m_greeting + name;
        socket.Send(reply.c_str(), static_cast<uint32_t>(reply.size()), &sender);
    }

private:
    Infra::CString m_greeting;
};

// The static object registers itself before main runs and unregisters at exit.
struct Factory final : IGreeter::IFactory {
    Factory() { registerFactory(IGreeter::iid()); }
    ~Factory() override { unregisterFactory(IGreeter::iid()); }
    // This must be the class that main asks the registry for.
    const char* getClassID() override { return Component::ClassID::local.name; }
    IGreeter* create(const Infra::CString& greeting) override { return new Greeter(greeting); }
} factory;

bool openOnLoopback(BQX::CSockDgram& socket, const BQX::CSockAddrIPv4& address)
{
    const bool opened = socket.Open(&address) == 0;
    // Blocking mode makes Recv wait for a datagram.
    socket.SetBlockOpt(true);
    return opened;
}

} // namespace

int main()
{
    using Folder = std::filesystem::directory_iterator;
    std::printf("threads %td\n", std::distance(Folder("/proc/self/task"), Folder()));

    const auto greeter = Component::getComponentInstance<IGreeter>("hello ", Component::ClassID::local, "");
    const BQX::CSockAddrIPv4 serverAddress("127.0.0.1", 40001);
    BQX::CSockDgram server;
    BQX::CSockDgram client;
    if (!greeter || !openOnLoopback(server, serverAddress) || !openOnLoopback(client, {"127.0.0.1", 40002}) ||
        client.Send("world", 5, &serverAddress) != 5)
        return 1;

    // One thread can play both sides, because the client's datagram already waits at the server's
    // open socket.
    greeter->answer(server);
    char reply[32] = {};
    client.Recv(reply, sizeof reply - 1);
    logWarn("%s", reply);
    // The comparison ignores case and gives 0 for equal texts, which makes it the exit status of a
    // success.
    return Utils::stricmp(reply, "HELLO World");
}
