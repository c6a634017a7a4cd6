#pragma once

#include "qxsdk/net/SockAddr.h"

namespace BQX {

/// One buffer of a gathering write. Not the system's ::iovec, whose fields are in the other order.
struct iovec {
    uint32_t iov_len;
    const void* iov_base;
};

/// Owns a socket descriptor, which is non-blocking unless SetBlockOpt says otherwise. A socket object has no lock: one
/// thread uses it at a time. Unless said otherwise an int result is 0 for success and -1 for failure.
class QX_API CSock {
public:
    enum Type : uint32_t { typeStream = 1, typeDgram = 2, typeSslStream = 3, typeAcceptor = 5, typeOther = 6 };

    static constexpr int invalidHandle = -1;

    CSock();
    CSock(const CSock&) = delete;
    CSock& operator=(const CSock&) = delete;
    virtual ~CSock();

    /// Fails without a descriptor.
    virtual int Close();

    /// Takes over `handle` and applies the blocking option to it. Fails when a descriptor is held already.
    int Attach(int handle);

    /// Hands the descriptor to the caller, still open.
    int Detach();

    int GetHandle() const;
    bool IsValid() const;
    uint32_t GetType() const;
    bool GetBlockOpt() const;
    void SetBlockOpt(bool blocking);

    /// `out` must be of the socket's address family.
    int GetLocalAddr(CSockAddr* out) const;
    int GetRemoteAddr(CSockAddr* out) const;

protected:
    CSock(int handle, uint32_t type);

    /// Applies the blocking option to the descriptor, if there is one.
    int set_block_opt();

    int m_sockfd;
    uint32_t m_type;
    bool m_blocking = false;
};

} // namespace BQX
