#pragma once

#include "platform/UniqueFd.h"

#include <chrono>

namespace Korva::Platform {

using Deadline = std::chrono::steady_clock::time_point;

inline constexpr Deadline never = Deadline::max();

inline Deadline deadlineIn(std::chrono::nanoseconds timeout)
{
    return std::chrono::steady_clock::now() + timeout;
}

/// Wakes a thread that waits for a descriptor. It stays set until it is cleared; any thread may use it.
class WakeEvent {
public:
    /// Throws std::system_error when the process has no descriptor left.
    WakeEvent();

    void set();
    void clear();
    int fd() const { return m_fd.get(); }

private:
    UniqueFd m_fd;
};

enum class WaitResult { ready, timedOut, woken, failed };

/// Waits until a read of `fd` would not block, which includes its giving an error. A set `wake` wins over a ready
/// descriptor. Signals do not end the wait, and a deadline that has passed still looks once.
WaitResult waitReadable(int fd, Deadline deadline, const WakeEvent* wake = nullptr);

/// As waitReadable, for a write.
WaitResult waitWritable(int fd, Deadline deadline, const WakeEvent* wake = nullptr);

/// As waitReadable and waitWritable, ending also when out-of-band data has come, which sets `urgent`: what select()
/// reports as an exception on a stream socket.
WaitResult waitReadableOrUrgent(int fd, Deadline deadline, bool& urgent);
WaitResult waitWritableOrUrgent(int fd, Deadline deadline, bool& urgent);

/// Waits as waitReadable(fd, deadline, &wake) does, for one thread at a time. Any thread may mute the descriptor, and
/// have it heard again: neither wakes the thread that waits, unless the descriptor is readable on being heard again.
class ReadableWatch {
public:
    /// Both stay the caller's, and must outlive the watch. Throws std::system_error.
    ReadableWatch(int fd, const WakeEvent& wake);

    void mute();
    void hear();
    WaitResult wait(Deadline deadline);

private:
    void watchFor(uint32_t events);

    const int m_fd;
    const int m_wakeFd;
    UniqueFd m_epoll;
};

} // namespace Korva::Platform
