#pragma once

#include "platform/Wait.h"

#include <poll.h>

#include <array>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace BQX {

class CNetHandler;

/// The objects, sockets, timers and messages of one pool thread, and its loop. Any thread may call it; its one lock is
/// never held during a callback or while waiting. An operation on an object that is closed or gone fails.
class Reactor {
public:
    using Milliseconds = std::chrono::milliseconds;

    struct Message {
        int source;
        int destination;
        uint32_t code;
        void* data;
    };

    static uint32_t threadIndexOf(int id) { return static_cast<uint32_t>(id) & 0xFF; }

    explicit Reactor(uint32_t threadIndex) : m_threadIndex(threadIndex) {}

    /// Before run(). Throws std::system_error when the process has no descriptor left.
    void open();
    void run();
    void requestStop();
    /// After run(): forgets every object.
    void close();

    /// The object's id, or 0 if there is no room.
    int addObject(CNetHandler* handler);
    bool closeObject(int id);
    /// Waits for the object's running callback, unless that is the caller.
    bool removeObject(int id);

    bool watch(int id, int handle, uint32_t mask, Milliseconds timeout);
    bool unwatch(int id, int handle, uint32_t mask);

    std::optional<int> addTimer(int id, Milliseconds period);
    bool removeTimer(int id, int timerId);

    bool post(const Message& message);

private:
    using Deadline = Korva::Platform::Deadline;
    using Lock = std::unique_lock<std::mutex>;

    enum class State : uint8_t { free, open, closing };

    struct Slot {
        CNetHandler* handler = nullptr;
        uint8_t generation = 0;
        State state = State::free;
    };

    struct Timeout {
        Milliseconds length{0};
        Deadline deadline = Korva::Platform::never;

        void start(Milliseconds newLength);
    };

    struct Socket {
        int owner = 0;
        uint32_t mask = 0;
        /// Tells it from a socket that had the same descriptor when the wait began.
        uint64_t firstWait = 0;
        std::array<Timeout, 3> timeouts; ///< by kind of event
    };

    struct Timer {
        int owner;
        int id;
        Milliseconds period;
    };

    /// Null for an id whose slot was given out again.
    Slot* slotOf(int id);
    bool isIn(State state, int id);
    void endEvents(int id, State next, Lock& lock);

    void wake();
    void releaseDescriptors(Lock& lock);

    /// Runs a callback of the object without the lock, and answers its result.
    template <class Callback>
    int call(int id, Lock& lock, Callback&& callback);

    void waitForEvents(Lock& lock);
    void serveSocket(const pollfd& polled, Lock& lock);
    void serveTimers(Lock& lock);
    void serveMessages(Lock& lock);
    void serveCloses(Lock& lock);

    const uint32_t m_threadIndex;

    std::mutex m_mutex;
    std::condition_variable m_progress; ///< a wait or a callback has ended
    std::optional<Korva::Platform::WakeEvent> m_wake;
    std::thread::id m_thread;
    bool m_running = false;
    bool m_waiting = false;
    uint64_t m_waits = 0;
    Deadline m_waitEnded;
    int m_calledObject = 0;

    std::vector<Slot> m_slots; ///< grows with the highest slot handed out
    uint16_t m_lastSlot = 0;
    std::map<int, Socket> m_sockets;
    std::vector<pollfd> m_polled; ///< only the loop touches it
    std::multimap<Deadline, Timer> m_timers;
    int m_lastTimerId = 0;
    std::vector<Message> m_messages;
    std::vector<int> m_closes;
};

} // namespace BQX
