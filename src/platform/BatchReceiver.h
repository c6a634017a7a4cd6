#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>

namespace Korva::Platform {

/// Reads an IPv4 datagram socket many datagrams at a time, in order, and allocates nothing while doing so.
/// It lets the kernel coalesce datagrams (UDP_GRO) where it can, so nobody else may read the socket while it exists.
class BatchReceiver {
public:
    /// Datagrams of one sender that arrived in a row. All have `segmentSize` bytes but the last, which may have fewer.
    struct Run {
        uint32_t sender = 0; ///< host byte order
        std::span<const uint8_t> bytes;
        size_t segmentSize = 0;

        template <typename Visit>
        void forEachDatagram(Visit&& visit) const
        {
            for (size_t offset = 0; offset < bytes.size(); offset += segmentSize)
                visit(bytes.subspan(offset, std::min(segmentSize, bytes.size() - offset)));
        }
    };

    static constexpr size_t maxRuns = 32;

    /// The socket stays the caller's and must outlive the receiver.
    explicit BatchReceiver(int socket);
    ~BatchReceiver();

    /// Up to maxRuns of what is waiting, valid until the next call. Never blocks.
    std::span<const Run> receive();

    /// Empties the socket, but does not race a sender for long.
    void discardWaiting();

private:
    struct Batch;

    const int m_socket;
    const std::unique_ptr<Batch> m_batch;
};

} // namespace Korva::Platform
