#include "transport/gige/ptp/Election.h"

#include "log/Log.h"

namespace Korva::KRGenTL::Ptp {

bool CElection::hear(const Grandmaster& announced, TimePoint now)
{
    constexpr std::chrono::milliseconds holdOff(2000);

    if (announced < m_own) {
        m_lastBetter = now;
        return false;
    }
    const auto silence = std::chrono::floor<std::chrono::milliseconds>(now - m_lastBetter);
    QX_LOG_TRACE("[PTPV2] prepare to set master clock, curTimeout:[%" PRId64 "]ms, Timeout:[%" PRId64 "]ms",
                 silence.count(), holdOff.count());
    return silence > holdOff;
}

} // namespace Korva::KRGenTL::Ptp
