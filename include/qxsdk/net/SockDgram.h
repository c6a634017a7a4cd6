#pragma once

#include "qxsdk/net/Sock.h"

#include <memory>

namespace BQX {

/// A UDP socket. It never waits: poll GetHandle(), or register the socket with the reactor.
class QX_API CSockDgram : public CSock {
public:
    /// As a group: the one that Open was given.
    static constexpr uint32_t ownGroup = 0xFFFFFFFF;

    CSockDgram();
    ~CSockDgram() override;

    /// Also forgets the peer and the group. Succeeds on a closed socket.
    int Close() override;

    /// Closes, then opens a socket bound to `local`, or an unbound IPv4 one for null. A multicast `local` is joined, on
    /// the adapter with the IPv4 address `interface` (network byte order; 0 lets the system choose). The socket
    /// receives only the groups that it has joined itself.
    int Open(const CSockAddr* local);
    int Open(const CSockAddr* local, bool reuse);
    int Open(const CSockAddr* local, bool reuse, uint32_t interface);

    /// Sends to `to`, or to the peer for null. Returns the bytes sent, 0 when the call would block, or -1.
    int Send(const char* buffer, uint32_t length, const CSockAddr* to = nullptr);

    /// Returns the size of the next datagram, 0 when none waits, or -1. A datagram longer than `length` is consumed and
    /// gives -1. `from` may be null.
    int Recv(char* buffer, uint32_t length, CSockAddr* from = nullptr);

    /// Sends the buffers as one datagram to the connected peer; results as for Send.
    int WriteV(const iovec* buffers, int count);

    /// Sets the peer and connects to it, unless it is a multicast address or one whose lowest four bits are set, which
    /// counts as a broadcast address.
    int SetRemote(const CSockAddr* peer);

    int EnableSendBroadcast();

    /// `interface` is the address of an adapter. For the text forms, a null `group` stands for ownGroup.
    int JoinMulticastGroup(uint32_t interface, uint32_t group = ownGroup);
    int JoinMulticastGroup(const char* interface, const char* group = nullptr);
    int LeaveMulticastGroup(uint32_t interface, uint32_t group = ownGroup);
    int LeaveMulticastGroup(const char* interface, const char* group = nullptr);

    int SetMulticastIF(uint32_t interface);
    int SetMulticastIF(const char* interface);
    int SetMulticastTTL(int ttl);
    int SetMulticastLoop(bool on);

    /// Discards the waiting datagrams, but at most 21.
    void clearRecvCache();

private:
    struct QX_LOCAL Internal;

    std::unique_ptr<Internal> m_internal;
};

} // namespace BQX
