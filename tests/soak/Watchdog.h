#pragma once

#include "soak/Journal.h"

#include <atomic>
#include <chrono>
#include <future>
#include <list>
#include <mutex>
#include <thread>

namespace Soak {

/// The threads of a phase, each with the call that it is in, so that a hang names the one that is stuck.
class Roll {
public:
    struct Actor {
        std::string name;
        std::atomic<const char*> call = nullptr;
        std::atomic<bool> ended = false;
    };

    /// Enters the calling thread until the guard is destroyed; record() then tells the roll of each call.
    class Enrolment {
    public:
        Enrolment(Roll& roll, std::string name) : m_actor(roll.add(std::move(name))), m_outer(s_current)
        {
            s_current = &m_actor;
        }
        ~Enrolment()
        {
            m_actor.ended = true;
            s_current = m_outer;
        }
        Enrolment(const Enrolment&) = delete;
        Enrolment& operator=(const Enrolment&) = delete;

    private:
        Actor& m_actor;
        Actor* m_outer;
    };

    /// Runs a call of the library on the calling thread, under its name.
    template <class Call>
    static auto during(const char* name, Call call)
    {
        Actor* actor = s_current;
        if (actor != nullptr)
            actor->call = name;
        auto result = call();
        if (actor != nullptr)
            actor->call = nullptr;
        return result;
    }

    /// The threads that have not ended, each with its call.
    std::string stuck() const
    {
        const std::lock_guard lock(m_mutex);
        std::string text;
        for (const Actor& actor : m_actors) {
            if (actor.ended)
                continue;
            const char* call = actor.call;
            text += "\n    " + actor.name + (call != nullptr ? std::string(", in ") + call : ", between calls");
        }
        return text;
    }

private:
    Actor& add(std::string name)
    {
        const std::lock_guard lock(m_mutex);
        Actor& actor = m_actors.emplace_back();
        actor.name = std::move(name);
        return actor;
    }

    mutable std::mutex m_mutex;
    std::list<Actor> m_actors;
    static inline thread_local Actor* s_current = nullptr;
};

/// Gives the run up unless it is destroyed in time, naming the threads of the phase that have not ended. A phase joins
/// the threads that it starts, so this catches a hang in any of them.
class Watchdog {
public:
    Watchdog(const std::string& phase, std::chrono::seconds limit)
        : m_thread([this, phase, limit, ended = m_ended.get_future()] {
              if (ended.wait_for(limit) == std::future_status::timeout)
                  giveUp("hang: " + phase + " has not ended after " + std::to_string(limit.count()) +
                         " s; still running:" + m_roll.stuck());
          })
    {
        note("phase", phase);
    }

    ~Watchdog() { m_ended.set_value(); }

    Roll& roll() { return m_roll; }

private:
    Roll m_roll;
    std::promise<void> m_ended;
    std::jthread m_thread;
};

} // namespace Soak
