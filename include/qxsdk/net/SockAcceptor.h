#pragma once

#include "qxsdk/net/SockStream.h"

namespace BQX {

/// A listening TCP socket. Accept waits only after SetBlockOpt(true).
class QX_API CSockAcceptor : public CSock {
public:
    CSockAcceptor();
    ~CSockAcceptor() override;

    /// Closes, then listens on `local`, for connections of its family only.
    int Open(const CSockAddr& local);

    /// Gives the next connection to `out`, which must be closed and keeps its blocking option. Fails when none waits.
    /// `peer` may be null; one of the other family is left alone.
    int Accept(CSockStream& out, CSockAddr* peer = nullptr);

    /// The same into a new stream, which the caller deletes; null on failure.
    CSockStream* Accept(CSockAddr* peer = nullptr);
};

} // namespace BQX
