#pragma once

#include "platform/Wait.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace BQX {

/// As much of a length as an int result can report.
inline int reportable(uint32_t length)
{
    return static_cast<int>(std::min<uint32_t>(length, INT_MAX));
}

/// The loop of Send_n and Recv_n. Its time starts when it is made.
class TimedTransfer {
public:
    /// What a step returns when the peer has closed in good order.
    static constexpr int endOfData = -2;

    TimedTransfer(uint32_t length, int timeoutUs)
        : m_length(reportable(length)), m_deadline(Korva::Platform::deadlineIn(std::chrono::microseconds(timeoutUs)))
    {}

    /// Goes on from `done` bytes, calling `wait(deadline)` and then `step(offset, count)`, which returns the bytes that
    /// it has moved. Returns the total, or -1.
    template <typename Wait, typename Step>
    int run(int done, Wait wait, Step step) const
    {
        using Korva::Platform::WaitResult;
        while (done < m_length) {
            if (const WaitResult result = wait(m_deadline); result != WaitResult::ready)
                return result == WaitResult::timedOut ? done : -1;
            const int moved = step(done, m_length - done);
            if (moved < 0)
                return moved == endOfData && done > 0 ? done : -1;
            done += moved;
            if (std::chrono::steady_clock::now() >= m_deadline)
                break;
        }
        return done;
    }

private:
    int m_length;
    Korva::Platform::Deadline m_deadline;
};

} // namespace BQX
