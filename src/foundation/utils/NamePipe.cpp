#include "qxsdk/utils/NamePipe.h"

#include "foundation/utils/Contain.h"
#include "foundation/utils/Signal.h"
#include "foundation/utils/Text.h"
#include "platform/LocalSocket.h"
#include "platform/Process.h"
#include "platform/Thread.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>

namespace Tool {

namespace {

namespace Platform = Korva::Platform;

constexpr size_t longestMessage = 1023;

/// A client that waits for its server listens under a name that the server finds when it starts: this prefix, the
/// process and a count. The prefix folds the pipe's name, of any length, into a number (FNV-1a); two names of one
/// number only wake each other's clients for nothing.
std::string waiterPrefix(std::string_view pipeName)
{
    uint64_t hash = 0xcbf29ce484222325;
    for (const char c : pipeName)
        hash = (hash ^ static_cast<uint8_t>(c)) * 0x100000001b3;
    char prefix[40];
    std::snprintf(prefix, sizeof prefix, "qxsdk-pipe-waiter-%016llx-", static_cast<unsigned long long>(hash));
    return prefix;
}

std::string newWaiterName(std::string_view pipeName)
{
    static std::atomic<unsigned> count = 0;
    return waiterPrefix(pipeName) + std::to_string(Platform::processId()) + "-" + std::to_string(++count);
}

/// Tells the clients that wait for the pipe that its server listens now.
void wakeWaiters(std::string_view pipeName)
{
    for (const std::string& waiter : Platform::listeningLocalNames(waiterPrefix(pipeName)))
        Platform::connectLocal(waiter);
}

struct Callbacks {
    Korva::Infra::TSignal<const char*, uint32_t, const char**, uint32_t*> signal{1};
    std::atomic<bool> everAttached = false;
};

/// A socket, and the event that ends all waits for it. It is shared with those who wait.
struct Endpoint {
    /// Null without a socket, or without a descriptor for the event.
    static std::shared_ptr<Endpoint> from(Platform::UniqueFd socket)
    try {
        if (!socket)
            return nullptr;
        auto endpoint = std::make_shared<Endpoint>();
        endpoint->socket = std::move(socket);
        endpoint->process.set();
        return endpoint;
    } catch (const std::system_error&) {
        return nullptr;
    }

    /// A forked child shares the event with its parent, whose waits are not its to end.
    void interrupt()
    {
        if (!process.isInherited())
            stop.set();
    }

    Platform::UniqueFd socket;
    Platform::WakeEvent stop;
    Platform::ProcessMark process;
};

thread_local const Endpoint* servedByThisThread = nullptr;

/// The body of the server's thread. It refers to nothing of the pipe object, which a callback may destroy.
class Server {
public:
    Server(std::shared_ptr<Endpoint> listener, std::shared_ptr<Callbacks> callbacks)
        : m_listener(std::move(listener)), m_callbacks(std::move(callbacks))
    {}

    void operator()()
    {
        servedByThisThread = m_listener.get();
        while (const Platform::UniqueFd client = Platform::acceptLocal(m_listener->socket.get(), m_listener->stop))
            converse(client.get());
    }

private:
    void converse(int client)
    {
        char message[longestMessage + 1];
        while (const size_t received = Platform::receiveLocal(client, {message, longestMessage}, m_listener->stop)) {
            message[received] = '\0';
            if (!m_callbacks->everAttached)
                continue;
            Korva::containExceptions("CNamePipe", [&] {
                m_callbacks->signal.emit(message, static_cast<uint32_t>(std::strlen(message)), &m_reply,
                                         &m_replyLength);
            });
            if (!m_reply) {
                m_reply = " ";
                m_replyLength = 1;
            }
            // A client that takes no reply, or has gone, may still have messages waiting.
            Platform::sendLocal(client, {m_reply, m_replyLength}, m_listener->stop);
        }
    }

    std::shared_ptr<Endpoint> m_listener;
    std::shared_ptr<Callbacks> m_callbacks;
    const char* m_reply = nullptr;
    uint32_t m_replyLength = 0;
};

/// A server's thread, which the destructor stops.
struct RunningServer {
    ~RunningServer()
    {
        listener->interrupt();
        if (servedByThisThread != listener.get())
            thread.join();
    }

    std::shared_ptr<Endpoint> listener;
    Platform::Thread thread;
};

} // namespace

struct CNamePipe::Internal {
    std::string name;
    const std::shared_ptr<Callbacks> callbacks = std::make_shared<Callbacks>();

    std::mutex mutex; ///< Guards the two pointers; nothing waits while it is held.
    std::unique_ptr<RunningServer> server;
    std::shared_ptr<Endpoint> connection;
    std::shared_ptr<Endpoint> waiter; ///< of a connectServer() that waits for the server
    unsigned closes = 0;

    std::shared_ptr<Endpoint> currentConnection()
    {
        const std::lock_guard lock(mutex);
        return connection;
    }

    unsigned closeCount()
    {
        const std::lock_guard lock(mutex);
        return closes;
    }

    /// Keeps the first connection, of this call or of another that raced it. Always true.
    bool adopt(std::shared_ptr<Endpoint> made)
    {
        const std::lock_guard lock(mutex);
        if (!connection)
            connection = std::move(made);
        return true;
    }

    /// Waits for a server to start, until that starts or close() is called after `closesBefore` closes. False when
    /// woken by close().
    bool awaitServer(const std::shared_ptr<Endpoint>& waiting, unsigned closesBefore)
    {
        {
            const std::lock_guard lock(mutex);
            if (closes != closesBefore)
                return false;
            waiter = waiting;
        }
        // A starting server connects, and is let go at once.
        const bool started = static_cast<bool>(Platform::acceptLocal(waiting->socket.get(), waiting->stop));
        const std::lock_guard lock(mutex);
        if (waiter == waiting)
            waiter.reset();
        return started;
    }
};

CNamePipe::CNamePipe() : CNamePipe("") {}

CNamePipe::CNamePipe(const char* name) : m_internal(std::make_unique<Internal>())
{
    m_internal->name = Korva::textOf(name);
}

CNamePipe::~CNamePipe()
{
    close();
}

Korva::Memory::TSharedPtr<CNamePipe> CNamePipe::create(const char* name)
{
    return name ? Korva::Memory::makeShared<CNamePipe>(name) : Korva::Memory::TSharedPtr<CNamePipe>();
}

bool CNamePipe::attach(Callback callback)
{
    const bool attached = m_internal->callbacks->signal.attach(callback) >= 0;
    m_internal->callbacks->everAttached = true;
    return attached;
}

bool CNamePipe::detach(Callback callback)
{
    return m_internal->callbacks->signal.detach(callback, true) >= 0;
}

bool CNamePipe::startServer()
{
    close();
    const auto listener = Endpoint::from(Platform::listenLocal(m_internal->name));
    if (!listener)
        return false;
    auto server = std::make_unique<RunningServer>();
    server->listener = listener;

    // Held from before the thread starts, so that its first callback already finds a server to close.
    const std::lock_guard lock(m_internal->mutex);
    if (server->thread.start(Server(listener, m_internal->callbacks), 0) != 0) {
        std::puts("Create gost thread failed");
        return false;
    }
    m_internal->server.swap(server);
    // Each waiter has listened before it last failed to connect, so none that still waits is missed.
    wakeWaiters(m_internal->name);
    return true;
}

bool CNamePipe::connectServer()
{
    if (m_internal->currentConnection())
        return true;
    const std::string& name = m_internal->name;
    if (name.empty() || name.size() > Platform::longestLocalName)
        return false;
    const unsigned closes = m_internal->closeCount();

    std::shared_ptr<Endpoint> waiter;
    for (;;) {
        bool absent = false;
        if (auto connection = Endpoint::from(Platform::connectLocal(name, &absent)))
            return m_internal->adopt(std::move(connection));
        if (!absent)
            return false;
        if (!waiter) {
            // Listening first, and then trying once more, leaves no moment in which a starting server is missed.
            waiter = Endpoint::from(Platform::listenLocal(newWaiterName(name)));
            if (!waiter)
                return false;
        } else if (!m_internal->awaitServer(waiter, closes)) {
            return false;
        }
    }
}

bool CNamePipe::write(const char* buffer, uint32_t length)
{
    const auto connection = m_internal->currentConnection();
    return connection && buffer && Platform::sendLocal(connection->socket.get(), {buffer, length}, connection->stop);
}

bool CNamePipe::close()
{
    // Declared before the lock, so that the thread is joined after it.
    std::unique_ptr<RunningServer> server;
    const std::lock_guard lock(m_internal->mutex);
    server.swap(m_internal->server);
    ++m_internal->closes;
    if (const auto connection = std::exchange(m_internal->connection, nullptr))
        connection->interrupt();
    if (const auto waiter = std::exchange(m_internal->waiter, nullptr))
        waiter->interrupt();
    return true;
}

} // namespace Tool
