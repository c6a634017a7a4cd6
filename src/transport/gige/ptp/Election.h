#pragma once

#include "transport/gige/ptp/Messages.h"

namespace Korva::KRGenTL::Ptp {

/// Decides from the Announce messages on a wire whether this host is its master. Only an Announce changes the answer,
/// so a host stays silent on a wire where nobody uses PTP.
class CElection {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    explicit CElection(const Grandmaster& own) : m_own(own) {}

    /// Whether the host is master after this Announce, which may be its own.
    bool hear(const Grandmaster& announced, TimePoint now);

private:
    const Grandmaster m_own;
    TimePoint m_lastBetter;
};

} // namespace Korva::KRGenTL::Ptp
