#include "api/common/FramePump.h"

#include "api/common/FrameRecord.h"
#include "foundation/utils/WaitWithin.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <optional>

namespace Korva::GenICam {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

constexpr milliseconds FetchTimeout(500);

class CFramePump::Shared {
public:
    Shared(std::string serialNumber, PumpLines lines) : m_serialNumber(std::move(serialNumber)), m_lines(lines) {}

    void run(const std::stop_token& stop)
    {
        QX_LOG_INFO("FrameCallBackProc thread start! SerialNumber=[%s]", m_serialNumber.c_str());
        milliseconds pause(0);
        while (awaitWork(stop)) {
            const auto began = Clock::now();
            const uint64_t grab = fetch();
            if (deliver(stop) || Clock::now() - began >= FetchTimeout) {
                pause = {};
                continue;
            }
            // A fetch fails at once when the camera is lost or the grab has reached its limit, and that lasts.
            pause =
                pauseWithin(grab, pause, stop) ? std::clamp(2 * pause, milliseconds(1), FetchTimeout) : milliseconds(0);
        }
        QX_LOG_INFO("FrameCallBackProc thread is been destroy! SerialNumber=[%s]", m_serialNumber.c_str());
    }

    void setCallback(TCallback<IQX_Frame> callback)
    {
        const std::lock_guard lock(m_mutex);
        m_callback = callback;
        noteIdle();
        m_changed.notify_all();
    }

    bool hasCallback()
    {
        const std::lock_guard lock(m_mutex);
        return static_cast<bool>(m_callback);
    }

    TCallback<IQX_Frame> callback()
    {
        const std::lock_guard lock(m_mutex);
        return m_callback;
    }

    void setStreamSourceHeld(bool held)
    {
        const std::lock_guard lock(m_mutex);
        m_streamSourceHeld = held;
        m_changed.notify_all();
    }

    void setGrabbingStream(IStreamSourcePtr stream)
    {
        const std::lock_guard lock(m_mutex);
        std::swap(m_stream, stream);
        ++m_grab;
        m_fetched.reset();
        noteIdle();
        m_changed.notify_all();
    }

    /// Waits for a fetch that no procedure wants any more, and takes that time off the time-out.
    std::optional<CFrame> takeSpareFrame(uint32_t& timeoutMs)
    {
        // Without a procedure the pump neither fetches nor keeps a frame, so an application that only fetches takes
        // no lock here.
        if (m_idle.load(std::memory_order_acquire))
            return std::nullopt;
        std::unique_lock lock(m_mutex);
        waitWithin(timeoutMs, m_changed, lock, [this] { return m_callback || !m_fetching; });
        std::optional<CFrame> spare = m_callback ? std::nullopt : std::exchange(m_fetched, std::nullopt);
        noteIdle();
        return spare;
    }

private:
    /// What keeps the thread from fetching.
    enum class Want { nothing, procedure, streamSource, grab };

    /// Under the mutex. A thread that was stopped by its own procedure may still be in it when its successor starts.
    Want want() const
    {
        if (m_callback && m_stream && !m_delivering)
            return Want::nothing;
        if (!m_callback)
            return Want::procedure;
        return m_streamSourceHeld || m_stream ? Want::grab : Want::streamSource;
    }

    /// The thread waits for what it wants instead of looking for it every millisecond, so it says once in each spell
    /// of waiting what it waits for.
    bool awaitWork(const std::stop_token& stop)
    {
        std::unique_lock lock(m_mutex);
        for (Want wanted = want(); wanted != Want::nothing && !stop.stop_requested(); wanted = want()) {
            if (wanted == Want::procedure)
                QX_LOG_TRACE("isRegister = %d, proc = %p, SerialNumber=[%s]", 0,
                             reinterpret_cast<void*>(m_callback.proc), m_serialNumber.c_str());
            else if (wanted == Want::streamSource)
                QX_LOG(m_lines.missingStreamPriority, "m_streamSptr is NULL! SerialNumber=[%s]",
                       m_serialNumber.c_str());
            m_changed.wait(lock, stop, [&] { return want() != wanted; });
        }
        return !stop.stop_requested();
    }

    /// Answers the number of the grab that it fetched from.
    uint64_t fetch()
    {
        std::unique_lock lock(m_mutex);
        const uint64_t grab = m_grab;
        IStreamSourcePtr stream = m_stream;
        if (!stream || !m_callback || m_fetched)
            return grab;
        m_fetching = true;
        noteIdle();
        lock.unlock();

        CFrame frame;
        const bool fetched = stream->getFrame(frame, FetchTimeout.count());
        stream.reset();

        lock.lock();
        m_fetching = false;
        // A frame of a grab that has stopped since the fetch began is no frame of the grab that may have followed.
        if (fetched && m_grab == grab)
            m_fetched = frame;
        noteIdle();
        m_changed.notify_all();
        return grab;
    }

    bool deliver(const std::stop_token& stop)
    {
        std::unique_lock lock(m_mutex);
        const TCallback<IQX_Frame> callback = m_callback;
        if (!callback || !m_fetched || stop.stop_requested())
            return false;
        IQX_Frame record;
        std::memset(&record, 0, sizeof record); // its padding too
        const int result = addFrame(record, *std::exchange(m_fetched, std::nullopt));
        noteIdle();
        if (result != IQX_OK) {
            QX_LOG(m_lines.failurePriority, "%s SerialNumber=[%s]",
                   result == IQX_ERR_FRAME ? "frame is invalid!" : "addFrame failed!", m_serialNumber.c_str());
            return true;
        }
        m_delivering = true;
        lock.unlock();

        {
            const CCallbackScope scope("Frame", "", m_serialNumber.c_str(), {}, m_lines.namesProcessor);
            containExceptions("frame callback", [&] { callback.proc(&record, callback.user); });
        }
        releaseFrame(record);

        lock.lock();
        m_delivering = false;
        m_changed.notify_all();
        return true;
    }

    /// Under the mutex, after each change of what takeSpareFrame() looks at.
    void noteIdle() { m_idle.store(!m_callback && !m_fetching && !m_fetched, std::memory_order_release); }

    /// False when the grab has ended.
    bool pauseWithin(uint64_t grab, milliseconds pause, const std::stop_token& stop)
    {
        std::unique_lock lock(m_mutex);
        return !m_changed.wait_for(lock, stop, pause, [&] { return m_grab != grab; });
    }

    const std::string m_serialNumber;
    const PumpLines m_lines;

    std::mutex m_mutex; ///< never held during a fetch or a callback
    std::condition_variable_any m_changed;
    TCallback<IQX_Frame> m_callback;
    IStreamSourcePtr m_stream;
    bool m_streamSourceHeld = false;
    uint64_t m_grab = 0;
    std::optional<CFrame> m_fetched;
    bool m_fetching = false;
    bool m_delivering = false;
    std::atomic<bool> m_idle = true; ///< no procedure, no fetch and no frame kept: what takeSpareFrame() may skip
};

CFramePump::CFramePump(const char* threadName, std::string serialNumber, PumpLines lines)
    : m_shared(std::make_shared<Shared>(std::move(serialNumber), lines)), m_worker(threadName)
{}

bool CFramePump::attach(TCallback<IQX_Frame> callback)
{
    m_shared->setCallback(callback);
    return resume();
}

TCallback<IQX_Frame> CFramePump::callback() const
{
    return m_shared->callback();
}

void CFramePump::stop()
{
    m_worker.stop();
}

bool CFramePump::resume()
{
    const auto body = [shared = m_shared](const std::stop_token& stop) { shared->run(stop); };
    return !m_shared->hasCallback() || m_worker.start(body) != KRGenTL::CWorker::Start::failed;
}

void CFramePump::setGrabbingStream(const IStreamSourcePtr& stream)
{
    m_shared->setGrabbingStream(stream);
}

void CFramePump::setStreamSourceHeld(bool held)
{
    m_shared->setStreamSourceHeld(held);
}

bool CFramePump::getFrame(IStreamSource& stream, CFrame& frame, uint32_t timeoutMs)
{
    const std::optional<CFrame> spare = m_shared->takeSpareFrame(timeoutMs);
    if (spare)
        frame = *spare;
    return spare || stream.getFrame(frame, timeoutMs);
}

void CFramePump::dropSpareFrame()
{
    uint32_t noWait = 0;
    m_shared->takeSpareFrame(noWait);
}

} // namespace Korva::GenICam
