#include "net/tls/TlsConnection.h"

#include "foundation/infra/Print.h"
#include "net/TimedTransfer.h"
#include "platform/PipeSignalShield.h"

#include <cerrno>
#include <system_error>

namespace BQX {
namespace {

using namespace Korva::Platform;

/// Surrounds every call that may touch the descriptor. Even a read can write, an alert for one.
class IoScope {
public:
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
    // Not a blocking socket with SO_RCVTIMEO, whose wait any signal of the application would end.
    socket.SetBlockOpt(false);
    CWOpenssl::SSL_set_fd(get(), socket.GetHandle());
    for (;;) {
        const int code = advanceHandshake(role);
        if (!wouldBlock(code))
            return code == SSL_ERROR_NONE;
        const auto wait = code == SSL_ERROR_WANT_READ ? waitReadable : waitWritable;
        const Deadline deadline = timeoutMs != 0 ? deadlineIn(std::chrono::milliseconds(timeoutMs)) : never;
        if (wait(socket.GetHandle(), deadline, nullptr) != WaitResult::ready)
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
    clearOpenSslErrors();
    m_ssl.reset();
}

std::string socketErrorText()
{
    return std::generic_category().message(errno);
}

} // namespace BQX
