/*
 * Runs a TCP connection on the descriptor in m_sockfd, which Connect replaces and the other
 * methods then use. Transfers report a byte count, 0 when the call may be tried again, and -1 on
 * failure, because the helpers above the class turn errno into these results. Send_n and Recv_n
 * hand TimedTransfer a wait and a step as lambdas, and it repeats the pair until the length is
 * moved, the time is up or something fails.
 */
#include "qxsdk/net/SockStream.h"

#include "net/SocketCalls.h"
#include "net/TimedTransfer.h"

#include <netinet/tcp.h>

namespace BQX {
namespace {

using namespace Korva::Platform;

bool getOption(int socket, int option, int& value)
{
    socklen_t size = sizeof value;
    return ::getsockopt(socket, SOL_SOCKET, option, &value, &size) == 0;
}

/// Whether an attempt that has ended made a connection; if not, errno says why.
bool hasConnected(int socket)
{
    int error = 0;
    if (getOption(socket, SO_ERROR, error) && error != 0) {
        // Put back into errno, because resultOf logs errno as the reason when Connect fails.
        errno = error;
        return false;
    }
    // The error is reported only once, but a refused socket never has a peer.
    SystemAddress peer;
    return ::getpeername(socket, &peer.any, &peer.length) == 0;
}

bool startConnection(int socket, const SystemAddress& remote)
{
    // EINPROGRESS counts as started, so on a non-blocking socket Connect returns 0 while the
    // attempt is still under way, and GetConnectStatus tells how it ended.
    if (::connect(socket, &remote.any, remote.length) == 0 || errno == EINPROGRESS)
        return true;
    // A signal ends only the wait of a blocking connect; the attempt goes on.
    return errno == EINTR && waitWritable(socket, never) == WaitResult::ready && hasConnected(socket);
}

/// The bytes received, 0 when none wait, TimedTransfer::endOfData, or -1.
int receive(int socket, char* buffer, int length, int flags, const char* failure, DUzEre::CallSite site = {})
{
    const ssize_t size = ::recv(socket, buffer, length, flags);
    // A recv of 0 means that the peer has closed. It becomes -2 here, since 0 already stands for
    // "nothing waiting".
    if (size >= 0)
        return size > 0 ? static_cast<int>(size) : TimedTransfer::endOfData;
    // A reset by the peer gives -1 without a log entry. EINTR and EAGAIN give 0, and other errors
    // are logged and give -1.
    return errno == ECONNRESET ? -1 : resultOf(mayTryAgain(), failure, site);
}

/// Out-of-band data is what select() reports as an exception on a stream socket: it fails a wait of Send_n or Recv_n,
/// with `exception` logged.
WaitResult failOnException(WaitResult result, bool urgent, const char* exception, DUzEre::CallSite site)
{
    // Urgent data overrides even a ready result, so the transfer ends with -1.
    if (!urgent)
        return result;
    QX_LOG_AT(site, DUzEre::priorityError, "%s", exception);
    return WaitResult::failed;
}

int changeOption(int socket, int level, int option, int value, DUzEre::CallSite site = {})
{
    return socket < 0 ? -1 : resultOf(setOption(socket, level, option, value), "setsockopt failed!", site);
}

int bufferSize(int socket, int option, DUzEre::CallSite site = {})
{
    int size = 0;
    if (socket < 0 || resultOf(getOption(socket, option, size), "getsockopt failed!", site) != 0)
        return -1;
    return size / 2; // Linux doubles the size that was set, for its bookkeeping.
}

} // namespace

CSockStream::CSockStream() : CSock(invalidHandle, typeStream) {}

CSockStream::~CSockStream() = default;

int CSockStream::Connect(const CSockAddr& remote, CSockAddr* local)
{
    // Checked before Close, so a call with unusable addresses leaves an existing connection as it
    // was.
    if (!isInternet(remote) || (local != nullptr && local->GetType() != remote.GetType())) {
        QX_LOG_ERROR("SockAddr type error");
        return -1;
    }

    Close();
    const SystemAddress destination = withFamily(remote);
    m_sockfd = ::socket(destination.any.sa_family, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (resultOf(IsValid(), "create socket failed!") != 0 || set_block_opt() != 0)
        return -1;
    if (local != nullptr) {
        const SystemAddress source = withFamily(*local);
        if (resultOf(::bind(m_sockfd, &source.any, source.length) == 0, "bind failed!") != 0)
            return -1;
    }

    const int result = resultOf(startConnection(m_sockfd, destination), "connect faield!");
    if (result != 0)
        Close();
    return result;
}

int CSockStream::GetConnectStatus()
{
    if (!IsValid())
        return statusFailed;
    // The zero duration makes this a poll. A socket becomes writable when its attempt ends,
    // whether well or badly, so hasConnected has to tell the two apart.
    if (waitWritable(m_sockfd, deadlineIn({})) == WaitResult::ready)
        return hasConnected(m_sockfd) ? statusConnected : statusFailed;
    return statusConnecting;
}

int CSockStream::Send(const char* buffer, uint32_t length)
{
    if (!IsValid() || buffer == nullptr)
        return -1;
    // The length is cut to what an int can report: 3000000000 becomes 2147483647. Callers must go
    // by the returned count, which can also be short for smaller buffers.
    return sendResult(::send(m_sockfd, buffer, reportable(length), MSG_NOSIGNAL), "send failed!");
}

int CSockStream::Recv(char* buffer, uint32_t length)
{
    if (!IsValid() || buffer == nullptr)
        return -1;
    // Without this a recv of no bytes would return 0 and be taken for the peer's close.
    if (length == 0)
        return 0;
    const int size = receive(m_sockfd, buffer, reportable(length), 0, "recv failed!");
    if (size == TimedTransfer::endOfData)
        errno = ECONNRESET;
    // Turns endOfData (-2) into -1, so callers see an orderly close as a failure with errno
    // ECONNRESET.
    return std::max(size, -1);
}

int CSockStream::Send_n(const char* buffer, uint32_t length, int timeoutUs)
{
    if (timeoutUs == 0 || !IsValid() || buffer == nullptr)
        return Send(buffer, length);

    // The time-out holds for a blocking socket too.
    constexpr int flags = MSG_NOSIGNAL | MSG_DONTWAIT;
    const DUzEre::CallSite site;
    const auto wait = [&](Deadline deadline) {
        bool urgent = false;
        const WaitResult result = waitWritableOrUrgent(m_sockfd, deadline, urgent);
        // Called only for its log entry; the result itself passes on through failOnException.
        resultOf(result != WaitResult::failed, "Send_n failed!", site);
        return failOnException(result, urgent, "Send_n error, socket exception", site);
    };
    const auto step = [&](int offset, int count) {
        return sendResult(::send(m_sockfd, buffer + offset, count, flags), "send error!", site);
    };

    // Made before the first send, so that the deadline covers it too.
    const TimedTransfer transfer(length, timeoutUs);
    // Tries at once, without waiting. If 4000 of 10000 bytes go out, run starts at 4000, waits,
    // and calls step(4000, 6000). Should the time then run out, the result is 4000.
    const int sent = sendResult(::send(m_sockfd, buffer, reportable(length), flags), "send failed!");
    return sent < 0 ? sent : transfer.run(sent, wait, step);
}

int CSockStream::Recv_n(char* buffer, uint32_t length, int timeoutUs)
{
    if (buffer == nullptr)
        return -1;
    // Unlike Send_n, a zero time-out transfers nothing here.
    if (timeoutUs == 0)
        return 0;

    const DUzEre::CallSite site;
    const auto wait = [&](Deadline deadline) {
        bool urgent = false;
        const WaitResult result = waitReadableOrUrgent(m_sockfd, deadline, urgent);
        return failOnException(result, urgent, "Recv_n error, socket exception", site);
    };
    const auto step = [&](int offset, int count) {
        return receive(m_sockfd, buffer + offset, count, MSG_DONTWAIT, "recv error!", site);
    };
    // Starts from 0 and so waits before the first read. If the peer closes, the bytes already
    // received are returned, or -1 when there are none.
    return TimedTransfer(length, timeoutUs).run(0, wait, step);
}

int CSockStream::WriteV(const iovec* buffers, int count)
{
    if (!IsValid() || buffers == nullptr || count < 0)
        return -1;
    // One sendmsg, which may stop in the middle of a piece; the caller has to go on from the
    // returned count.
    return sendResult(sendGathered(m_sockfd, buffers, count), "send failed!");
}

int CSockStream::SetSockKeepAlive(bool on)
{
    return changeOption(m_sockfd, SOL_SOCKET, SO_KEEPALIVE, on ? 1 : 0);
}

int CSockStream::SetSockNoDelay(bool on)
{
    return changeOption(m_sockfd, IPPROTO_TCP, TCP_NODELAY, on ? 1 : 0);
}

int CSockStream::SetSockRecvBuf(uint32_t bytes)
{
    // The option is an int, so larger values are cut to INT_MAX rather than turning negative.
    return changeOption(m_sockfd, SOL_SOCKET, SO_RCVBUF, reportable(bytes));
}

int CSockStream::SetSockSendBuf(uint32_t bytes)
{
    return changeOption(m_sockfd, SOL_SOCKET, SO_SNDBUF, reportable(bytes));
}

int CSockStream::GetSockRecvBuf()
{
    return bufferSize(m_sockfd, SO_RCVBUF);
}

int CSockStream::GetSockSendBuf()
{
    return bufferSize(m_sockfd, SO_SNDBUF);
}

} // namespace BQX
