#pragma once

#include "core/acquisition/FrameFetcher.h"
#include "core/events/Subscribers.h"
#include "qxsdk/core/GrabStrategy.h"
#include "qxsdk/infra/Thread.h"

#include <chrono>
#include <optional>
#include <thread>

namespace Korva::GenICam {

/// The frame callbacks of a stream source, and the thread "sendAsynFrameQueueThread" that fetches for them.
///
/// Each grab has a thread of its own, which keeps this object alive; so a callback may stop, restart or destroy its
/// source. Even then only one thread delivers at a time.
///
/// A fetch cannot be called off, so the thread may still get a frame after the last callback was detached. That spare
/// frame goes to whoever asks next: getFrame(), or a callback that is attached later.
class CFrameDelivery : public std::enable_shared_from_this<CFrameDelivery> {
public:
    using Proc = TSubscribers<CFrame>::Proc;
    /// Destroying it joins the thread, unless that is the caller's own.
    using Thread = std::unique_ptr<Infra::CThreadLite>;

    explicit CFrameDelivery(std::shared_ptr<CFrameFetcher> fetcher) : m_fetcher(std::move(fetcher)) {}

    bool attachGrabbing(const Proc& proc);
    bool detachGrabbing(const Proc& proc);

    /// The application's own fetch.
    CFrameFetcher::Result getFrame(CFrame& frame, uint32_t timeoutMs);
    void dropSpareFrame();

    /// Null when no thread could be started.
    Thread start(EGrabStrategy strategy);
    /// Tells the thread to end. Does not wait.
    void stop();
    /// Waits for a callback of a stopped grab to return, unless it is the caller.
    void waitForCallbacks();

private:
    using Clock = std::chrono::steady_clock;
    using Run = uint64_t; ///< numbers the grabs
    static constexpr Run NoRun = 0;
    static constexpr int Slots = 4;

    void sendAsynFramThread(Run run);
    bool awaitTurn(Run run, Clock::time_point notBefore);
    void endTurn();
    CFrameFetcher::Result deliverOneFrame(Run run);
    bool endFetch(Run run, const CFrame& frame);
    CFrameFetcher::Result nextFrame(std::unique_lock<std::mutex> lock, CFrame& frame, uint32_t timeoutMs);
    void dropOutdatedSpareFrame(); // needs the mutex

    const std::shared_ptr<CFrameFetcher> m_fetcher;
    TSubscribers<CFrame> m_frameSignal{Slots};

    std::mutex m_mutex; ///< taken before the signal's
    std::condition_variable m_changed;
    Run m_lastRun = NoRun;
    Run m_currentRun = NoRun;
    Run m_deliveringRun = NoRun; ///< whose thread is in a fetch or a callback
    std::thread::id m_deliveringThread;
    bool m_fetching = false; ///< that thread has not come to the callbacks yet
    EGrabStrategy m_strategy = grabStrategySequential;
    std::optional<CFrame> m_spareFrame;
};

} // namespace Korva::GenICam
