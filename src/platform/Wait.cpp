#include "platform/Wait.h"

#include <poll.h>
#include <sys/eventfd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace Korva::Platform {
namespace {

timespec timeUntil(Deadline deadline)
{
    using namespace std::chrono;
    const Deadline now = steady_clock::now();
    const nanoseconds left = std::max(deadline, now) - now;
    return {duration_cast<seconds>(left).count(), (left % seconds(1)).count()};
}

WaitResult waitFor(int fd, short events, Deadline deadline, const WakeEvent* wake)
{
    if (fd < 0) {
        errno = EBADF;
        return WaitResult::failed;
    }

    pollfd watched[] = {{fd, events, 0}, {wake != nullptr ? wake->fd() : -1, POLLIN, 0}};
    int count = 0;
    do {
        const timespec timeout = timeUntil(deadline);
        count = ::ppoll(watched, std::size(watched), deadline == never ? nullptr : &timeout, nullptr);
    } while (count < 0 && errno == EINTR);

    if (count == 0)
        return WaitResult::timedOut;
    if (count > 0 && watched[1].revents != 0)
        return WaitResult::woken;
    return count < 0 || (watched[0].revents & POLLNVAL) != 0 ? WaitResult::failed : WaitResult::ready;
}

} // namespace

WakeEvent::WakeEvent() : m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    if (!m_fd)
        throw std::system_error(errno, std::generic_category(), "eventfd");
}

void WakeEvent::set()
{
    ::eventfd_write(m_fd.get(), 1);
}

void WakeEvent::clear()
{
    eventfd_t count = 0;
    ::eventfd_read(m_fd.get(), &count);
}

WaitResult waitReadable(int fd, Deadline deadline, const WakeEvent* wake)
{
    return waitFor(fd, POLLIN, deadline, wake);
}

WaitResult waitWritable(int fd, Deadline deadline, const WakeEvent* wake)
{
    return waitFor(fd, POLLOUT, deadline, wake);
}

} // namespace Korva::Platform
