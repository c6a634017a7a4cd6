#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace Korva::GenICam {

/// What is being done to a handle's connection. One activity runs at a time; its thread holds no lock meanwhile, so the
/// exports can always ask, and a callback that the activity waits for can always call them.
///
/// Lock order: the state's mutex is the last of all; nothing is called while it is held. A recovery runs on an event
/// thread with no other lock held, and so does the reconnection that its end may owe (see takeMissedRelease()).
class CHandleState {
public:
    enum class Activity { none, opening, closing, goingOffline, reconnecting, regrabbing };

    /// For an open or a close: waits for another of those. Refused during a recovery, and for a callback that would
    /// wait; gone once the handle has been destroyed.
    enum class Begun { yes, refused, gone };
    Begun beginCall(Activity activity);
    /// For the three others: waits for a running activity. False if the recovery is switched off, or is not due; with
    /// `onlyWhileWaiting`, also unless the camera is being waited for (see keepWaiting()).
    bool beginRecovery(Activity activity, bool onlyWhileWaiting = false);
    /// The running recovery ends with the camera to be waited for still, as after its loss: another has connected it.
    void keepWaiting();
    /// Ends the running activity. If the handle was retired meanwhile, the answer is true and the caller goes on, now
    /// closing: it must close the camera and call this again.
    [[nodiscard]] bool finish();
    /// Whether a reconnection that only waiting allows (see beginRecovery()) was refused while a recovery ran, and that
    /// has since ended with the camera to be waited for: the close that was told may have been the last, so the caller
    /// tries the reconnection now. True once for each recovery that ends so.
    bool takeMissedRelease();

    /// The handle has been destroyed: nothing begins any more, and a recovery is asked to give up. True if the caller
    /// is now closing, as after finish(). Otherwise the running activity will close.
    [[nodiscard]] bool retire();
    /// Waits until nothing runs, for at most that long, and answers what still does.
    Activity awaitRest(std::chrono::milliseconds limit);

    /// Forgets the loss of the camera, the request to give up and both switches.
    void reset();
    void setAutoReConnect(bool on);
    void setAutoGrabing(bool on);
    bool isAutoReConnect() const;
    bool isAutoGrabing() const;

    /// Asks a recovery to give up.
    void setExitFlag();
    bool isExitRequested() const;
    /// Sleeps, but not through that request.
    void pauseUnlessExit(std::chrono::milliseconds pause);

    /// Whether the stream is being restarted.
    bool checkAutoReStream() const;
    /// What keeps an export from the handle now: the camera is being given up or reconnected (with `strict`, also
    /// while it is being waited for), or else its stream is being restarted.
    enum class Busy { no, reconnecting, restreaming };
    Busy busy(bool strict) const;

private:
    bool isRecovering() const;
    bool isEnabled(Activity recovery) const;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    Activity m_activity = Activity::none;
    bool m_offline = false; ///< the camera is being waited for
    bool m_keepsWaiting = false;
    bool m_releaseMissed = false; ///< a reconnection was refused during the running recovery
    bool m_releaseOwed = false;   ///< and that recovery has left the camera to be waited for
    bool m_autoReConnect = false;
    bool m_autoGrabing = false;
    bool m_exit = false;
    bool m_retired = false;
    bool m_closeOwed = false;
};

} // namespace Korva::GenICam
