#pragma once

#include "platform/Adapters.h"

#include <span>

/// What a UDP socket needs on a host with several adapters and fast peers. Addresses are in host byte order.
namespace Korva::Platform {

/// Makes the socket send and receive through this adapter alone, whatever the routing table says: a peer without a
/// route counts as being on the adapter's own wire. Kernels before 5.7 allow it only with CAP_NET_RAW.
bool bindToAdapter(int socket, const Adapter& adapter);

/// The two ends of a datagram that leaves through a chosen adapter.
struct DatagramPath {
    unsigned adapterIndex = 0;
    uint32_t source = 0;
    uint32_t destination = 0;
    uint16_t port = 0;
};

/// Sends one datagram without blocking; false, with errno set, unless it went out whole.
bool sendAlong(int socket, const DatagramPath& path, std::span<const uint8_t> datagram);

/// Asks for a receive buffer of `bytes`, beyond net.core.rmem_max where the process may.
/// Gives the size that the socket then has; nothing if the request failed.
std::optional<size_t> setReceiveBuffer(int socket, int bytes);
std::optional<size_t> receiveBufferSize(int socket);

} // namespace Korva::Platform
