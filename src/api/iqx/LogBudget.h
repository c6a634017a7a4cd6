#pragma once

#include "log/Log.h"

#include <atomic>

namespace Korva::GenICam {

/// Keeps an application that retries a failing call from filling the log: beyond the budget its lines are only traced.
class CLogBudget {
public:
    static constexpr int Full = 5;

    explicit CLogBudget(int lines) : m_lines(lines) {}

    void refill() { m_lines = Full; }

    /// The priority for a line that costs nothing.
    int peek(int priority) const { return m_lines > 0 ? priority : DUzEre::priorityTrace; }
    /// The priority for a line that is counted.
    int spend(int priority) { return m_lines > 0 && m_lines-- > 0 ? priority : DUzEre::priorityTrace; }

private:
    std::atomic<int> m_lines;
};

} // namespace Korva::GenICam
