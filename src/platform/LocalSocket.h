#pragma once

#include "platform/Wait.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

/// Stream sockets between the processes of one user, named in the abstract AF_UNIX namespace: a name leaves no file
/// behind, and is free again when its listener has gone. Such a name has no permissions, so both ends check who the
/// other is. Every wait but that of connectLocal ends when `stop` is set; a failure gives no descriptor, 0 or false.
namespace Korva::Platform {

UniqueFd listenLocal(std::string_view name);
/// Waits for a client of this user; all others are turned away.
UniqueFd acceptLocal(int listener, const WakeEvent& stop);
/// Connects for sending only: what the server sends fails at its end. Refuses another user's server. A failure sets
/// `absent`, when given, to whether no socket listens under the name.
UniqueFd connectLocal(std::string_view name, bool* absent = nullptr);
/// The names of this network namespace's listeners that begin with `prefix`, as they are at the call.
std::vector<std::string> listeningLocalNames(std::string_view prefix);

/// The longest name of a local socket, in bytes.
inline constexpr size_t longestLocalName = 107;

/// Waits for bytes and returns their number; 0 at the end of the stream.
size_t receiveLocal(int socket, std::span<char> buffer, const WakeEvent& stop);
/// Sends all of the bytes. It never raises SIGPIPE.
bool sendLocal(int socket, std::string_view bytes, const WakeEvent& stop);

} // namespace Korva::Platform
