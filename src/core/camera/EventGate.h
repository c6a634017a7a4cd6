#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace Korva::GenICam {

/// Stands between a device's event thread and the subscribers.
///
/// Closing a device joins that thread, and a subscriber may be waiting to open or close the same camera. So whoever
/// closes it first shuts the gate, with no lock held: the join then finds no subscriber running.
class CEventGate {
public:
    /// For the delivery of one event. False while the gate is shut; the event is then dropped.
    class Pass {
    public:
        explicit Pass(CEventGate& gate);
        ~Pass();
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;

        explicit operator bool() const { return m_admitted; }

    private:
        CEventGate& m_gate;
        bool m_admitted = false;
    };

    /// Keeps the gate shut while it lives. Its constructor waits for the deliveries that run on other threads.
    class Closure {
    public:
        explicit Closure(CEventGate& gate);
        ~Closure();
        Closure(const Closure&) = delete;
        Closure& operator=(const Closure&) = delete;

    private:
        CEventGate& m_gate;
    };

private:
    std::mutex m_mutex;
    std::condition_variable m_left;
    std::vector<std::thread::id> m_inside;
    int m_closures = 0;
};

} // namespace Korva::GenICam
