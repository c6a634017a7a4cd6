#include "platform/LocalSocket.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <fstream>
#include <sstream>

namespace Korva::Platform {

namespace {

/// A new socket on which `attach`, which is bind or connect, has succeeded.
UniqueFd openLocal(std::string_view name, int flags, int (*attach)(int, const sockaddr*, socklen_t))
{
    sockaddr_un address = {.sun_family = AF_UNIX};
    if (name.empty() || name.size() >= sizeof address.sun_path)
        return {};
    name.copy(address.sun_path + 1, name.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());

    UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | flags, 0));
    if (!socket || TEMP_FAILURE_RETRY(attach(socket.get(), reinterpret_cast<sockaddr*>(&address), length)) != 0)
        return {};
    return socket;
}

bool peerIsThisUser(int socket)
{
    ucred peer = {};
    socklen_t size = sizeof peer;
    return ::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid();
}

bool mayTryAgain()
{
    return errno == EAGAIN || errno == EINTR || errno == ECONNABORTED;
}

} // namespace

UniqueFd listenLocal(std::string_view name)
{
    UniqueFd listener = openLocal(name, SOCK_NONBLOCK, ::bind);
    if (listener && ::listen(listener.get(), SOMAXCONN) != 0)
        listener.reset();
    return listener;
}

UniqueFd acceptLocal(int listener, const WakeEvent& stop)
{
    while (waitReadable(listener, never, &stop) == WaitResult::ready) {
        UniqueFd client(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
        if (!client && !mayTryAgain())
            break;
        if (client && peerIsThisUser(client.get()))
            return client;
    }
    return {};
}

UniqueFd connectLocal(std::string_view name, bool* absent)
{
    UniqueFd socket = openLocal(name, 0, ::connect);
    if (absent)
        *absent = !socket && (errno == ECONNREFUSED || errno == ENOENT);
    if (socket && (!peerIsThisUser(socket.get()) || ::shutdown(socket.get(), SHUT_RD) != 0))
        socket.reset();
    return socket;
}

std::vector<std::string> listeningLocalNames(std::string_view prefix)
{
    // Each line ends in the socket's name, which stands after "@" when it is abstract. Flags 0x10000 is a listener.
    constexpr unsigned long Listening = 0x10000;
    std::vector<std::string> names;
    std::ifstream table("/proc/net/unix");
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        std::string slot, references, protocol, path;
        unsigned long flags = 0;
        fields >> slot >> references >> protocol >> std::hex >> flags;
        const size_t at = line.rfind(" @");
        if (!fields || (flags & Listening) == 0 || at == std::string::npos)
            continue;
        const std::string_view name = std::string_view(line).substr(at + 2);
        if (name.starts_with(prefix))
            names.emplace_back(name);
    }
    return names;
}

size_t receiveLocal(int socket, std::span<char> buffer, const WakeEvent& stop)
{
    while (waitReadable(socket, never, &stop) == WaitResult::ready) {
        const ssize_t received = ::recv(socket, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (received >= 0)
            return static_cast<size_t>(received);
        if (!mayTryAgain())
            break;
    }
    return 0;
}

bool sendLocal(int socket, std::string_view bytes, const WakeEvent& stop)
{
    while (!bytes.empty()) {
        const ssize_t sent = ::send(socket, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent >= 0)
            bytes.remove_prefix(static_cast<size_t>(sent));
        else if (!mayTryAgain() || waitWritable(socket, never, &stop) != WaitResult::ready)
            return false;
    }
    return true;
}

} // namespace Korva::Platform
