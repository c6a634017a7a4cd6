/*
 * Blocks a thread until a descriptor is ready, a wake event is set or an absolute deadline passes.
 * The free functions all go through waitFor, which builds a fresh poll set for the call.
 * ReadableWatch instead keeps its two descriptors registered in an epoll instance, so another
 * thread can change what is listened for while wait blocks. Both ways work out the remaining time
 * again after a signal, and both let the wake event win when it and the descriptor are reported
 * together.
 */
#include "platform/Wait.h"

#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <span>
#include <system_error>

namespace Korva::Platform {
namespace {

// A deadline already past is raised to now, so the result is zero and not negative, which ppoll
// would refuse. With 1.5 s left it gives 1 s and 500,000,000 ns.
timespec timeUntil(Deadline deadline)
{
    using namespace std::chrono;
    const Deadline now = steady_clock::now();
    const nanoseconds left = std::max(deadline, now) - now;
    return {duration_cast<seconds>(left).count(), (left % seconds(1)).count()};
}

WaitResult waitFor(int fd, short events, Deadline deadline, const WakeEvent* wake, short* happened = nullptr)
{
    // ppoll skips a negative descriptor, so without this test the call would sit until the
    // deadline instead of failing.
    if (fd < 0) {
        errno = EBADF;
        return WaitResult::failed;
    }

    // Without a wake event the second entry holds -1, which ppoll ignores; its revents stay 0 and
    // the woken case cannot arise.
    pollfd watched[] = {{fd, events, 0}, {wake != nullptr ? wake->fd() : -1, POLLIN, 0}};
    int count = 0;
    do {
        // Computed in each round, so a run of signals cannot stretch the wait beyond the deadline.
        const timespec timeout = timeUntil(deadline);
        count = ::ppoll(watched, std::size(watched), deadline == never ? nullptr : &timeout, nullptr);
    } while (count < 0 && errno == EINTR);

    if (happened)
        *happened = count > 0 ? watched[0].revents : 0;
    if (count == 0)
        return WaitResult::timedOut;
    if (count > 0 && watched[1].revents != 0)
        return WaitResult::woken;
    // POLLERR and POLLHUP count as ready, so that the caller's next read or write meets the error
    // itself; POLLNVAL means that the descriptor is not open.
    return count < 0 || (watched[0].revents & POLLNVAL) != 0 ? WaitResult::failed : WaitResult::ready;
}

} // namespace

WakeEvent::WakeEvent() : m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    if (!m_fd)
        throw std::system_error(errno, std::generic_category(), "eventfd");
}

// Adds 1 to the eventfd's counter. Setting it three times still needs one clear, since a read
// takes the whole count.
void WakeEvent::set()
{
    ::eventfd_write(m_fd.get(), 1);
}

void WakeEvent::clear()
{
    // The descriptor is non-blocking, so clearing an event that is not set returns at once.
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

WaitResult waitReadableOrUrgent(int fd, Deadline deadline, bool& urgent)
{
    short happened = 0;
    // Urgent data alone also gives ready, so the caller has to look at `urgent` to tell the cases
    // apart. After a time-out or a failure `happened` is 0 and `urgent` becomes false.
    const WaitResult result = waitFor(fd, POLLIN | POLLPRI, deadline, nullptr, &happened);
    urgent = (happened & POLLPRI) != 0;
    return result;
}

WaitResult waitWritableOrUrgent(int fd, Deadline deadline, bool& urgent)
{
    short happened = 0;
    const WaitResult result = waitFor(fd, POLLOUT | POLLPRI, deadline, nullptr, &happened);
    urgent = (happened & POLLPRI) != 0;
    return result;
}

ReadableWatch::ReadableWatch(int fd, const WakeEvent& wake)
    : m_fd(fd), m_wakeFd(wake.fd()), m_epoll(::epoll_create1(EPOLL_CLOEXEC))
{
    // The descriptor number stored as data comes back with the event; wait compares it with
    // m_wakeFd to tell the two sources apart.
    epoll_event watched{.events = EPOLLIN, .data = {.fd = m_fd}};
    epoll_event woken{.events = EPOLLIN, .data = {.fd = m_wakeFd}};
    if (!m_epoll || ::epoll_ctl(m_epoll.get(), EPOLL_CTL_ADD, m_fd, &watched) != 0 ||
        ::epoll_ctl(m_epoll.get(), EPOLL_CTL_ADD, m_wakeFd, &woken) != 0)
        throw std::system_error(errno, std::generic_category(), "epoll");
}

// epoll reports errors and hang-ups even for an empty event mask, so these can still end a wait on
// a muted descriptor.
void ReadableWatch::mute()
{
    watchFor(0);
}

void ReadableWatch::hear()
{
    watchFor(EPOLLIN);
}

void ReadableWatch::watchFor(uint32_t events)
{
    // EPOLL_CTL_MOD replaces the whole registration, so the data has to be given again along with
    // the mask.
    epoll_event watched{.events = events, .data = {.fd = m_fd}};
    ::epoll_ctl(m_epoll.get(), EPOLL_CTL_MOD, m_fd, &watched);
}

namespace {

/// Kernels before 5.11 wait in whole milliseconds only, which are rounded up so that a wait never ends early.
int waitForEvents(int epoll, std::span<epoll_event> events, Deadline deadline)
{
    // Shared by all watches: the first ENOSYS turns it off, and later calls go straight to
    // epoll_wait.
    static std::atomic<bool> hasNanoseconds = true;
    const timespec timeout = timeUntil(deadline);
    if (hasNanoseconds) {
        const int count = ::epoll_pwait2(epoll, events.data(), static_cast<int>(events.size()),
                                         deadline == never ? nullptr : &timeout, nullptr);
        if (count >= 0 || errno != ENOSYS)
            return count;
        hasNanoseconds = false;
    }
    // With 1,200,000 ns left, adding 999,999 and dividing gives 2 ms, where plain division would
    // give 1. The cap below keeps the cast to int in range.
    const auto milliseconds = (timeout.tv_nsec + 999'999) / 1'000'000 + timeout.tv_sec * 1000;
    return ::epoll_wait(epoll, events.data(), static_cast<int>(events.size()),
                        deadline == never ? -1 : static_cast<int>(std::min<int64_t>(milliseconds, INT_MAX)));
}

} // namespace

WaitResult ReadableWatch::wait(Deadline deadline)
{
    // One slot for each registered descriptor, so a single call can report both and the wake is
    // not missed behind a busy descriptor.
    epoll_event events[2];
    int count = 0;
    do {
        count = waitForEvents(m_epoll.get(), events, deadline);
    } while (count < 0 && errno == EINTR);

    if (count <= 0)
        return count == 0 ? WaitResult::timedOut : WaitResult::failed;
    const bool woken =
        std::any_of(events, events + count, [&](const epoll_event& each) { return each.data.fd == m_wakeFd; });
    return woken ? WaitResult::woken : WaitResult::ready;
}

} // namespace Korva::Platform
