/*
 * Drives one OpenSSL connection over a descriptor, from the handshake through the transfers to the
 * closing alert. advanceHandshake makes a single attempt; the stream handshake puts a wait between
 * attempts, while the datagram one repeats at once and leaves the waiting to its blocking
 * descriptor. Once that is done, send and receive pass OpenSSL's results through transferResult,
 * which tells a call to be repeated from a failure. The descriptor has to stay open until shutDown
 * has returned.
 */
#include "net/tls/TlsConnection.h"

#include "foundation/infra/Print.h"
#include "net/TimedTransfer.h"
#include "platform/PipeSignalShield.h"

#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>
#include <system_error>

namespace BQX {
namespace {

using namespace Korva::Platform;

/// Surrounds every call that may touch the descriptor. Even a read can write, an alert for one.
class IoScope {
public:
    // SSL_get_error also looks at the thread's error queue. An entry left by an earlier call would
    // turn a mere "try again" into a failure, so the queue is emptied before each operation.
    IoScope() { clearOpenSslErrors(); }

private:
    PipeSignalShield m_shield;
};

bool wouldBlock(int code)
{
    return code == SSL_ERROR_WANT_READ || code == SSL_ERROR_WANT_WRITE;
}

void logQueuedError(const void* owner, unsigned long error)
{
    char text[256] = {};
    CWOpenssl::ERR_error_string(error, text);
    QX_PRINT_FOR(owner, Warn, "%s\n", text);
}

/// The time-outs of the descriptor's blocking calls, 0 for none; -1, logged, when the system refuses one.
int setSocketTimeouts(const void* owner, int socket, uint32_t sendMs, uint32_t receiveMs)
{
    const auto set = [&](int option, uint32_t ms) {
        // Splits the milliseconds into seconds and microseconds: 1500 becomes 1 and 500000.
        const timeval time{.tv_sec = static_cast<time_t>(ms / 1000),
                           .tv_usec = static_cast<suseconds_t>(ms % 1000 * 1000)};
        return ::setsockopt(socket, SOL_SOCKET, option, &time, sizeof time) == 0;
    };
    if (!set(SO_RCVTIMEO, receiveMs)) {
        QX_PRINT_FOR(owner, Error, "%s :Set SO_RCVTIMEO failed!, %s\n", "set_sock_timeout", socketErrorText().c_str());
        return -1;
    }
    if (!set(SO_SNDTIMEO, sendMs)) {
        QX_PRINT_FOR(owner, Error, "%s :Set SO_SNDTIMEO failed!, %s\n", "set_sock_timeout", socketErrorText().c_str());
        return -1;
    }
    return 0;
}

} // namespace

TlsConnection::TlsConnection(SSL_CTX* context, const void* owner) : m_ssl(CWOpenssl::SSL_new(context)), m_owner(owner)
{}

int TlsConnection::advanceHandshake(Role role)
{
    const IoScope scope;
    const int result = role == Role::client ? CWOpenssl::SSL_connect(get()) : CWOpenssl::SSL_accept(get());
    return CWOpenssl::SSL_get_error(get(), result);
}

bool TlsConnection::shakeHandsOverStream(Role role, CSock& socket, uint32_t timeoutMs)
{
    // The socket's time-outs are those of a blocking handshake, and are set as such; but the socket does not block, as
    // any signal of the application would end a blocking wait. Each wait is bounded as each blocking call would be.
    const int fd = socket.GetHandle();
    // A server without a limit keeps the time-outs that its socket came with. A client's are set
    // in any case, and cleared again below even after a failure.
    const bool timed = role == Role::client || timeoutMs > 0;
    if (timed)
        setSocketTimeouts(m_owner, fd, timeoutMs, timeoutMs);
    socket.SetBlockOpt(false);
    CWOpenssl::SSL_set_fd(get(), fd);
    const bool done = shakeHands(role, fd, timeoutMs);
    if (timed && (done || role == Role::client))
        setSocketTimeouts(m_owner, fd, 0, 0);
    return done;
}

bool TlsConnection::shakeHands(Role role, int socket, uint32_t timeoutMs)
{
    for (;;) {
        const int code = advanceHandshake(role);
        if (!wouldBlock(code))
            return code == SSL_ERROR_NONE;
        const auto wait = code == SSL_ERROR_WANT_READ ? waitReadable : waitWritable;
        // The deadline is renewed for each wait, so it bounds the peer's silence and not the whole
        // handshake. With 5000 ms, three waits of 4 seconds each still succeed after 12.
        const Deadline deadline = timeoutMs != 0 ? deadlineIn(std::chrono::milliseconds(timeoutMs)) : never;
        if (wait(socket, deadline, nullptr) != WaitResult::ready)
            return false;
    }
}

bool TlsConnection::shakeHandsOverDatagrams(Role role)
{
    int code = advanceHandshake(role);
    while (wouldBlock(code))
        code = advanceHandshake(role);
    return code == SSL_ERROR_NONE;
}

void TlsConnection::logHandshakeFailure(Role role) const
{
    // The failing result is no longer at hand, so -1 stands in for it. The code has to be asked
    // for before ERR_get_error below removes the entry that it depends on.
    QX_PRINT_FOR(m_owner, Warn, "%s error:%d\n", role == Role::client ? "SSL_connect" : "SSL_accept",
                 CWOpenssl::SSL_get_error(get(), -1));
    QX_PRINT_FOR(m_owner, Warn, "%s\n", CWOpenssl::SSL_state_string_long(get()));
    logQueuedError(m_owner, CWOpenssl::ERR_get_error());
    clearOpenSslErrors();
}

int TlsConnection::transferResult(int count, const char* action) const
{
    if (count > 0)
        return count;
    // A peer that has closed the connection in good order also ends up here with no bytes. Its
    // code is not one of the two for repeating, so the caller gets -1, and 0 keeps its one
    // meaning.
    const int code = CWOpenssl::SSL_get_error(get(), count);
    if (wouldBlock(code))
        return 0;

    QX_PRINT_FOR(m_owner, Warn, "ssl %s error! %d\n", action, code);
    for (unsigned long error; (error = CWOpenssl::ERR_get_error()) != 0 && error != noErrorQueue;)
        logQueuedError(m_owner, error);
    return -1;
}

int TlsConnection::send(const char* buffer, uint32_t length)
{
    if (!m_ssl || buffer == nullptr)
        return -1;
    if (length == 0)
        return 0;
    const IoScope scope;
    return transferResult(CWOpenssl::SSL_write(get(), buffer, reportable(length)), "send");
}

int TlsConnection::receive(char* buffer, uint32_t length)
{
    if (!m_ssl || buffer == nullptr)
        return -1;
    const IoScope scope;
    char first = 0;
    // SSL_pending counts just the bytes already decrypted, so peeking at one byte first makes
    // OpenSSL process a record without consuming it. The read is then cut to what is pending: a
    // request for 4096 bytes with 100 waiting returns 100 and needs nothing more from the
    // descriptor.
    if (const int peeked = CWOpenssl::SSL_peek(get(), &first, 1); peeked <= 0)
        return transferResult(peeked, "peek");
    const int count = std::min(reportable(length), CWOpenssl::SSL_pending(get()));
    return count > 0 ? transferResult(CWOpenssl::SSL_read(get(), buffer, count), "recv") : 0;
}

bool TlsConnection::hasDecryptedBytes() const
{
    return m_ssl && CWOpenssl::SSL_pending(get()) > 0;
}

void TlsConnection::shutDown()
{
    if (!m_ssl)
        return;
    const IoScope scope;
    CWOpenssl::SSL_shutdown(get());
    // The result of the shutdown is ignored, so its errors must not stay in the queue for whatever
    // uses OpenSSL next on this thread.
    clearOpenSslErrors();
    m_ssl.reset();
}

std::string socketErrorText()
{
    // Has to be called right after the failed call, before another one overwrites errno.
    return std::generic_category().message(errno);
}

} // namespace BQX
