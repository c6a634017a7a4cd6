/*
 * Gives a TLS client connection the interface of a plain stream socket. Connect by address opens a
 * CSockStream and hands it to the other Connect, which builds a context from the stored settings,
 * shakes hands on that socket, and adopts connection and descriptor once this has succeeded.
 * Options and PEM files have to be set beforehand, since nothing applies them to a running
 * connection. Send and Recv make one attempt each, while Send_n and Recv_n combine such attempts
 * with waits on the descriptor. Close also releases the settings, whereas a new Connect keeps
 * them.
 */
#include "foundation/infra/Print.h"
#include "net/SocketCalls.h"
#include "net/TimedTransfer.h"
#include "net/tls/Credentials.h"
#include "net/tls/SslStreamInternal.h"

#include <span>

namespace BQX {
namespace {

using namespace Korva::Platform;

ContextPtr makeClientContext(const TlsSettings& settings)
{
    ContextPtr context(CWOpenssl::SSL_CTX_new(CWOpenssl::SSLv23_client_method()));
    if (!context) {
        CWOpenssl::ERR_print_errors_fp(stderr);
        return nullptr;
    }
    if (!settings.applyCertificates(context.get(), SSL_VERIFY_PEER))
        return nullptr;
    // The connected socket does not block, so a write may stop halfway. With partial writes
    // SSL_write reports the bytes of the records already sent instead of holding out for the whole
    // buffer, and the moving buffer lets a repeated call pass the same bytes at another address.
    CWOpenssl::SSL_CTX_ctrl(context.get(), SSL_CTRL_MODE,
                            SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER, nullptr);
    CWOpenssl::SSL_CTX_ctrl(context.get(), SSL_CTRL_SET_SESS_CACHE_MODE, SSL_SESS_CACHE_OFF, nullptr);
    return context;
}

/// What select() reports as an exception on the socket: out-of-band data, which TLS never sends. Logged as a failure.
WaitResult socketException(const void* stream, const char* function)
{
    QX_PRINT_FOR(stream, Error, "%s : %s error, socket exception!\n", function, function);
    return WaitResult::failed;
}

} // namespace

void CSslStream::Internal::disconnect()
{
    // The closing alert is written to the descriptor, so the connection ends before the socket
    // closes. Close is qualified because CSslStream::Close calls this method and would recurse
    // without end.
    connection.shutDown();
    stream.CSock::Close();
}

void CSslStream::Internal::adopt(TlsConnection established, CSockStream& socket)
{
    disconnect();
    connection = std::move(established);
    stream.SetBlockOpt(false);
    stream.Attach(socket.Detach());
}

CSslStream::CSslStream() : CSock(invalidHandle, typeSslStream), m_internal(std::make_unique<Internal>(*this)) {}

CSslStream::~CSslStream()
{
    CSslStream::Close();
}

int CSslStream::Close()
{
    m_internal->disconnect();
    m_internal->settings.release();
    return 0;
}

int CSslStream::Connect(const CSockAddr& remote, CSockAddr* local)
{
    if (!isInternet(remote)) {
        QX_PRINT(Error, "%s : connect error, address type error!\n", __func__);
        return -1;
    }

    // The old connection goes before the new attempt, so a failed connect leaves the stream
    // closed. A wrong address type, refused above, leaves it as it was.
    m_internal->disconnect();
    auto socket = std::make_unique<CSockStream>();
    socket->SetBlockOpt(true);
    if (socket->Connect(remote, local) != 0) {
        QX_PRINT(Warn, "connect error!\n");
        return -1;
    }
    return Connect(socket.release());
}

int CSslStream::Connect(CSockStream* connected)
{
    // Owns the socket from here on, whatever the outcome: an early return deletes it, and after
    // success adopt has already moved the descriptor out.
    const std::unique_ptr<CSockStream> socket(connected);
    if (!socket)
        return -1;

    m_internal->disconnect();
    const ContextPtr context = makeClientContext(m_internal->settings);
    if (!context) {
        QX_PRINT(Warn, "init ssl_ctx_st error!\n");
        return -1;
    }
    TlsConnection connection(context.get(), this);
    if (!connection) {
        QX_PRINT(Warn, "init ssl_st error!\n");
        return -1;
    }

    CWOpenssl::SSL_ctrl(connection.get(), SSL_CTRL_MODE, SSL_MODE_SEND_FALLBACK_SCSV, nullptr);
    m_internal->settings.applyStreamCiphers(connection.get());
    if (!connection.shakeHandsOverStream(TlsConnection::Role::client, *socket, m_internal->handshakeTimeoutMs)) {
        connection.logHandshakeFailure(TlsConnection::Role::client);
        return -1;
    }
    m_internal->adopt(std::move(connection), *socket);
    return 0;
}

int CSslStream::Send(const char* buffer, uint32_t length)
{
    return m_internal->connection.send(buffer, length);
}

int CSslStream::Recv(char* buffer, uint32_t length)
{
    return m_internal->connection.receive(buffer, length);
}

int CSslStream::Send_n(const char* buffer, uint32_t length, int timeoutUs)
{
    const auto wait = [&](Deadline deadline) {
        bool urgent = false;
        const WaitResult result = waitWritableOrUrgent(m_sockfd, deadline, urgent);
        if (result == WaitResult::failed)
            QX_PRINT(Error, "Send_n : Send_n failed, %s\n", socketErrorText().c_str());
        return urgent ? socketException(this, "Send_n") : result;
    };
    const auto step = [&](int offset, int count) { return Send(buffer + offset, count); };

    const TimedTransfer transfer(length, timeoutUs);
    const int sent = Send(buffer, length);
    return sent < 0 || timeoutUs == 0 ? sent : transfer.run(sent, wait, step);
}

int CSslStream::Recv_n(char* buffer, uint32_t length, int timeoutUs)
{
    if (buffer == nullptr)
        return -1;
    if (timeoutUs == 0)
        return 0;

    const auto wait = [&](Deadline deadline) {
        // Bytes of a record that OpenSSL has already taken from the descriptor do not make it
        // readable again. Without this test the wait could last until the deadline although data
        // is at hand.
        if (m_internal->connection.hasDecryptedBytes())
            return WaitResult::ready;
        bool urgent = false;
        const WaitResult result = waitReadableOrUrgent(m_sockfd, deadline, urgent);
        return urgent ? socketException(this, "Recv_n") : result;
    };
    const auto step = [&](int offset, int count) { return Recv(buffer + offset, count); };
    return TimedTransfer(length, timeoutUs).run(0, wait, step);
}

int CSslStream::WriteV(const iovec* buffers, int count)
{
    if (buffers == nullptr)
        return -1;
    int total = 0;
    for (const iovec& buffer : std::span(buffers, std::max(count, 0))) {
        const uint32_t room = INT_MAX - total;
        const int sent = Send(static_cast<const char*>(buffer.iov_base), std::min(buffer.iov_len, room));
        if (sent < 0)
            return -1;
        total += sent;
        // A short send ends the loop, or the next buffer would overtake the unsent tail. With
        // lengths 100 and 50 and 60 bytes taken, the result is 60 and the second buffer is
        // untouched.
        if (static_cast<uint32_t>(sent) < buffer.iov_len)
            break;
    }
    return total;
}

int CSslStream::GetPeerCert(CSslX509* out)
{
    if (!m_internal->connection || out == nullptr)
        return -1;
    // The call hands over a reference of its own, which the pointer gives back. Without a
    // certificate from the peer `out` stays unchanged.
    CertificatePtr certificate(CWOpenssl::SSL_get_peer_certificate(m_internal->connection.get()));
    if (!certificate)
        return -2;
    credentialsOf(*out).own = std::move(certificate);
    return 0;
}

int CSslStream::SetOption(int option, int type, void* value)
{
    // The time-out is read as milliseconds, takes effect at the next Connect, and lifts the limit
    // when 0. With another type or a null value the old one stays, and the result is still 0.
    if (option != sslOptionHandshakeTimeout)
        m_internal->settings.setOption(option, type, value);
    else if (type == 0 && value != nullptr)
        m_internal->handshakeTimeoutMs = *static_cast<const uint32_t*>(value);
    return 0;
}

int CSslStream::SetPemPath(const char* folder)
{
    return m_internal->settings.loadPemFolder(folder) ? 0 : -1;
}

} // namespace BQX
