#pragma once

#include "soak/Journal.h"

#include <chrono>
#include <future>
#include <thread>

namespace Soak {

/// Gives the run up unless it is destroyed in time. A phase joins the threads that it starts, so this catches a hang in
/// any of them.
class Watchdog {
public:
    Watchdog(const std::string& phase, std::chrono::seconds limit)
        : m_thread([phase, limit, ended = m_ended.get_future()] {
              if (ended.wait_for(limit) == std::future_status::timeout)
                  giveUp("hang: " + phase + " has not ended after " + std::to_string(limit.count()) + " s");
          })
    {
        note("phase", phase);
    }

    ~Watchdog() { m_ended.set_value(); }

private:
    std::promise<void> m_ended;
    std::jthread m_thread;
};

} // namespace Soak
