#pragma once

#include "log/Log.h"

#include <atomic>
#include <cstdint>

namespace Korva::KRGenTL {

/// A device that only stores its heartbeat interval and answer time-out, and hands the time-out on where it is used.
template <class Base>
class TStoredTimeouts : public Base {
public:
    bool setHeartbeatIntervel(uint16_t milliseconds) override
    {
        m_heartbeatIntervalMs = milliseconds;
        QX_LOG_INFO("setHeartbeatIntervel %u ms", milliseconds);
        return true;
    }
    bool getHeartbeatIntervel(uint16_t& milliseconds) override
    {
        milliseconds = m_heartbeatIntervalMs;
        return true;
    }
    bool setAnswerTimeout(uint16_t milliseconds) override
    {
        m_answerTimeoutMs = milliseconds;
        answerTimeoutChanged(milliseconds);
        QX_LOG_INFO("setAnswerTimeout %u ms", milliseconds);
        return true;
    }
    bool getAnswerTimeout(uint16_t& milliseconds) override
    {
        milliseconds = m_answerTimeoutMs;
        return true;
    }

protected:
    template <class... Arguments>
    TStoredTimeouts(uint16_t heartbeatIntervalMs, uint16_t answerTimeoutMs, Arguments&&... arguments)
        : Base(std::forward<Arguments>(arguments)...), m_heartbeatIntervalMs(heartbeatIntervalMs),
          m_answerTimeoutMs(answerTimeoutMs)
    {}

    /// Where the device uses the time-out.
    virtual void answerTimeoutChanged(uint16_t) {}

    std::atomic<uint16_t> m_heartbeatIntervalMs;
    std::atomic<uint16_t> m_answerTimeoutMs;
};

} // namespace Korva::KRGenTL
