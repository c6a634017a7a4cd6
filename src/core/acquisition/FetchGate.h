#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace Korva::GenICam {

/// Admits the fetches of a grab, and counts its frames against the image limit. Under a limit it admits no more fetches
/// at once than there are frames left, so the frames handed out are exactly the first ones. Without one, a fetch only
/// counts itself in and out, and takes no lock unless it is the last out of a gate that someone waits to see empty.
class CFetchGate {
public:
    enum class Admission { Granted, Closed, LimitReached, TimedOut };

    /// One fetch. While a pass that was not refused as Closed exists, waitUntilEmpty() waits for it.
    class Pass {
    public:
        /// May wait for other fetches, and takes that time off `timeoutMs`.
        Pass(CFetchGate& gate, uint32_t& timeoutMs);
        ~Pass();
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;

        Admission admission() const { return m_admission; }
        void countFrame() { m_gotFrame = true; }

    private:
        CFetchGate& m_gate;
        Admission m_admission = Admission::Closed;
        bool m_entered = false;
        bool m_counted = false; ///< admitted without a limit, and without the lock
        bool m_gotFrame = false;
    };

    /// A limit of 0 is none. The gate must be empty.
    void open(uint64_t imageLimit);
    void close();
    void waitUntilEmpty();

private:
    Admission admit(std::unique_lock<std::mutex>& lock, uint32_t& timeoutMs);
    /// A pass without a limit: counted in, then told whether the gate is open. False also when the gate has a limit.
    bool enterUnlimited();
    void leaveUnlimited();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Changed under the mutex, except that a pass without a limit counts itself in and out of m_inside without it, and
    // reads the others. Each is written and read in one order for all threads: a closing thread clears m_open before
    // it looks at m_inside, and a pass adds itself to m_inside before it looks at m_open, so either the pass sees the
    // gate closed or the closing thread sees the pass; likewise a waiter for the empty gate counts itself in
    // m_emptyWaiters before it looks at m_inside, and the last pass out looks at m_emptyWaiters after it leaves.
    std::atomic<bool> m_open = false;
    std::atomic<bool> m_unlimited = false;
    std::atomic<uint64_t> m_inside = 0;
    std::atomic<int> m_emptyWaiters = 0;
    uint64_t m_framesLeft = 0;
    uint64_t m_granted = 0;
};

} // namespace Korva::GenICam
