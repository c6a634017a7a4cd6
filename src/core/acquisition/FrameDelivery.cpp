/*
 * Hands the frames of a grab to attached callbacks, from a thread of its own, or to callers of
 * getFrame(). The thread loops through awaitTurn(), deliverOneFrame() and endTurn() under the run
 * number that start() gave it; stop() clears the current number, which makes the thread leave.
 * m_mutex guards this state and m_changed announces its changes, but fetches and callbacks run
 * unlocked. A frame whose callback was detached during the fetch is kept as m_spareFrame for the
 * next taker.
 */
#include "core/acquisition/FrameDelivery.h"

#include "core/Errors.h"
#include "foundation/utils/WaitWithin.h"
#include "qxsdk/infra/Time.h"

#include <algorithm>
#include <utility>

namespace Korva::GenICam {
namespace {

using namespace std::chrono_literals;

constexpr uint32_t FetchTimeoutMs = 500;

// Fetches that fail at once, as they do while the camera is lost, are spaced out more and more.
constexpr auto FirstRetry = 1ms;
constexpr auto SlowestRetry = 128ms;

} // namespace

bool CFrameDelivery::attachGrabbing(const Proc& proc)
{
    const char* serialNumber = m_fetcher->serialNumber().c_str();
    const int result = m_frameSignal.attach(proc);
    if (result == Infra::signalExists)
        return QX_FAIL(CoreError::AlreadyAttached, "the function has been attached");
    if (result < 0)
        return QX_FAIL(CoreError::Unknown, "proc register fail. SerialNumber=[%s]", serialNumber);
    QX_LOG_INFO("attachGrabbing successfully. SerialNumber=[%s]", serialNumber);

    // The waiters' conditions read the signal's count, which changes outside m_mutex. Locking
    // before the notice keeps it from falling between a waiter's check and its sleep, where it
    // would be lost.
    const std::lock_guard lock(m_mutex);
    m_changed.notify_all();
    return true;
}

bool CFrameDelivery::detachGrabbing(const Proc& proc)
{
    if (m_frameSignal.detach(proc, true) < 0)
        return QX_FAIL(CoreError::NotAttached, "the function has not been attached");
    QX_LOG_INFO("detachGrabbing successfully. SerialNumber=[%s]", m_fetcher->serialNumber().c_str());
    return true;
}

CFrameFetcher::Result CFrameDelivery::getFrame(CFrame& frame, uint32_t timeoutMs)
{
    std::unique_lock lock(m_mutex);
    dropOutdatedSpareFrame();
    // A fetch that serves no callback any more would compete with this one, and could get the only frame.
    const auto isSettled = [this] { return !m_fetching || m_frameSignal.count() > 0; };
    waitWithin(timeoutMs, m_changed, lock, isSettled);
    return nextFrame(std::move(lock), frame, timeoutMs);
}

void CFrameDelivery::dropSpareFrame()
{
    const std::lock_guard lock(m_mutex);
    m_spareFrame.reset();
}

void CFrameDelivery::dropOutdatedSpareFrame()
{
    if (m_strategy == grabStrategyUpcomingImage)
        m_spareFrame.reset();
}

/// The spare frame, unless the strategy prefers a newer one; else the stream's next.
CFrameFetcher::Result CFrameDelivery::nextFrame(std::unique_lock<std::mutex> lock, CFrame& frame, uint32_t timeoutMs)
{
    // Taken out under the lock, so a single caller gets it; the lock is dropped before the fetch,
    // which may block.
    const std::optional<CFrame> spare = std::exchange(m_spareFrame, std::nullopt);
    const bool wantsLatest = m_strategy == grabStrategyLatestImage;
    lock.unlock();

    if (!spare)
        return m_fetcher->getFrameFromProtocolStack(frame, timeoutMs);
    // For the latest image the stream is polled with a timeout of 0, and the spare serves if
    // nothing newer is there.
    if (!wantsLatest || m_fetcher->getFrameFromProtocolStack(frame, 0) != CFrameFetcher::Result::Frame)
        frame = *spare;
    return CFrameFetcher::Result::Frame;
}

CFrameDelivery::Thread CFrameDelivery::start(EGrabStrategy strategy)
{
    const std::lock_guard lock(m_mutex);
    m_strategy = strategy;
    m_currentRun = ++m_lastRun;
    // The thread shares ownership of this object and keeps its own run number, so it does not take
    // a later grab for its own.
    const auto body = [self = shared_from_this(), run = m_currentRun](Infra::CThreadLite&) {
        self->sendAsynFramThread(run);
    };
    auto thread = std::make_unique<Infra::CThreadLite>(body, "sendAsynFrameQueueThread");
    return thread->createThread() ? std::move(thread) : nullptr;
}

void CFrameDelivery::stop()
{
    const std::lock_guard lock(m_mutex);
    m_currentRun = NoRun;
    m_spareFrame.reset();
    m_changed.notify_all();
}

void CFrameDelivery::waitForCallbacks()
{
    std::unique_lock lock(m_mutex);
    // Waits out a delivery of an ended grab, but not one of the current grab. A callback that
    // calls this returns at once, as it would otherwise wait for itself.
    m_changed.wait(lock, [this] {
        return m_deliveringRun == NoRun || m_deliveringRun == m_currentRun ||
               m_deliveringThread == std::this_thread::get_id();
    });
}

void CFrameDelivery::sendAsynFramThread(Run run)
{
    QX_LOG_INFO("create get frame asyn thread begin.");
    auto retry = FirstRetry;
    Clock::time_point notBefore;
    while (awaitTurn(run, notBefore)) {
        const auto began = Clock::now();
        const auto result = deliverOneFrame(run);
        endTurn();
        if (result == CFrameFetcher::Result::LimitReached)
            break;
        if (result == CFrameFetcher::Result::Frame) {
            retry = FirstRetry;
        } else {
            // A fetch begun at 0 ms with a step of 4 ms that fails at 1 ms is followed by one no
            // earlier than 4 ms, and the step becomes 8. A fetch that outlasts its step needs no
            // pause and resets the step to 1 ms.
            notBefore = began + retry;
            retry = Clock::now() < notBefore ? std::min(2 * retry, SlowestRetry) : FirstRetry;
        }
    }
    QX_LOG_INFO("frame asyn thread has been destroyed.");
}

/// False when the grab is over. With no callback attached the frames are left to getFrame.
bool CFrameDelivery::awaitTurn(Run run, Clock::time_point notBefore)
{
    const auto isOver = [&] { return m_currentRun != run; };
    std::unique_lock lock(m_mutex);
    // Only the end of the grab cuts this pause short; a newly attached callback does not.
    if (Clock::now() < notBefore)
        m_changed.wait_until(lock, notBefore, isOver);
    // An earlier run may still be inside its callback; waiting for NoRun keeps two runs from
    // calling back at once.
    m_changed.wait(lock, [&] { return isOver() || (m_deliveringRun == NoRun && m_frameSignal.count() > 0); });
    if (isOver())
        return false;
    m_deliveringRun = run;
    m_deliveringThread = std::this_thread::get_id();
    m_fetching = true;
    dropOutdatedSpareFrame();
    return true;
}

void CFrameDelivery::endTurn()
{
    const std::lock_guard lock(m_mutex);
    m_deliveringRun = NoRun;
    m_changed.notify_all();
}

/// Whether there is a frame and a callback for it. A frame without a callback becomes the spare one.
bool CFrameDelivery::endFetch(Run run, const CFrame& frame)
{
    const std::lock_guard lock(m_mutex);
    m_fetching = false;
    m_changed.notify_all();
    if (!frame.valid())
        return false;
    if (m_frameSignal.count() > 0)
        return true;
    // After stop() the frame belongs to a grab that is over, and must not reach a getFrame() of
    // the next.
    if (run == m_currentRun)
        m_spareFrame = frame;
    return false;
}

CFrameFetcher::Result CFrameDelivery::deliverOneFrame(Run run)
{
    CFrame frame;
    auto result = CFrameFetcher::Result::NoFrame;
    reportingExceptions([&] { result = nextFrame(std::unique_lock(m_mutex), frame, FetchTimeoutMs); });
    if (!endFetch(run, frame))
        return result;

    const char* serialNumber = m_fetcher->serialNumber().c_str();
    const uint64_t began = Infra::CTime::getCurrentMicroSecond();
    QX_LOG_TRACE("Enter : Caller Frame Callback, SerialNumber=[%s]", serialNumber);
    // Called without m_mutex, so a callback can itself call getFrame() or stop(), which take it.
    notify(m_frameSignal, frame);
    QX_LOG_TRACE("Exit : Caller Frame Callback, Elapsed-time=[%" PRIu64 "]us, SerialNumber=[%s]",
                 Infra::CTime::getCurrentMicroSecond() - began, serialNumber);
    return result;
}

} // namespace Korva::GenICam
