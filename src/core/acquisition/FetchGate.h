#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace Korva::GenICam {

/// Admits the fetches of a grab, and counts its frames against the image limit. Under a limit it admits no more fetches
/// at once than there are frames left, so the frames handed out are exactly the first ones.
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
        bool m_gotFrame = false;
    };

    /// A limit of 0 is none. The gate must be empty.
    void open(uint64_t imageLimit);
    void close();
    void waitUntilEmpty();

private:
    Admission admit(std::unique_lock<std::mutex>& lock, uint32_t& timeoutMs);

    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
    uint64_t m_framesLeft = 0;
    uint64_t m_granted = 0;
    uint64_t m_inside = 0;
};

} // namespace Korva::GenICam
