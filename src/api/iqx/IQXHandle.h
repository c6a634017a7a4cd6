#pragma once

#include "api/common/Call.h"
#include "api/common/CameraSession.h"
#include "api/common/ImageProcessor.h"
#include "api/iqx/HandleEvents.h"
#include "api/iqx/HandleState.h"
#include "api/iqx/LogBudget.h"

#include <atomic>
#include <memory>
#include <optional>

namespace Korva::GenICam {

/// The object behind an IQX_HANDLE. Every export and every event holds a reference to it while it runs, so it may be
/// destroyed on any thread; by then destroy() has ended all that it ran.
///
/// The recovery of a lost camera is in HandleRecovery.cpp.
class CIQXHandle : public std::enable_shared_from_this<CIQXHandle> {
public:
    static std::shared_ptr<CIQXHandle> create(const ICameraPtr& camera);
    /// Use create().
    explicit CIQXHandle(const ICameraPtr& camera);

    const char* getSerialNumber() const { return m_session.getSerialNumber(); }
    /// Never empty.
    ICameraPtr getCamera() const { return m_session.getCamera(); }
    CCameraSession& session() { return m_session; }
    CHandleEvents& events() { return *m_events; }
    CImageSaver& imageSaver() { return m_imageSaver; }
    const CHandleState& state() const { return m_state; }

    /// For the lines of the open calls, and for the image calls' line that the camera is closed or offline.
    CLogBudget& openLogBudget() { return m_openLogBudget; }
    CLogBudget& imageLogBudget() { return m_imageLogBudget; }

    /// Which GigE Vision cameras an open refuses on a foreign subnet.
    enum class SubnetCheck { all, exceptBehindCard };

    int open(const CCall& call, ICamera::ECameraAccessPermission permission, SubnetCheck check);
    int close(const CCall& call);
    /// Closes for good, whatever the handle is doing. Called from a callback, it leaves that to a running activity.
    /// `atExit`, as the process ends, its waits are told as the end of the handle's life.
    void destroy(bool atExit = false);

    /// Takes the connection events from the automatic recovery, and gives them to the application.
    int subscribeConnect(const CCall& call, TCallback<const IQX_SConnectArg> callback);
    /// Whether a reconnection starts grabbing again.
    void setReGrabbing(bool resume) { m_resumeGrabbing = resume; }
    /// Has a broken stream restarted automatically.
    void enableAutoGrabing();

    // The automatic recovery, on the camera's event threads.
    void deviceOffLine();
    void deviceOnLine();
    void deviceReGrabing();
    /// A connection of the camera has been closed: a handle that waits for the camera takes it back.
    void deviceReleased();

private:
    using Activity = CHandleState::Activity;

    /// Finishes the activity that has just begun when it goes out of scope.
    class ActivityScope {
    public:
        explicit ActivityScope(CIQXHandle& handle) : m_handle(handle) {}
        ~ActivityScope();
        ActivityScope(const ActivityScope&) = delete;
        ActivityScope& operator=(const ActivityScope&) = delete;

    private:
        CIQXHandle& m_handle;
    };

    /// Begins an open or a close: IQX_OK, or what the call answers when it cannot.
    int begin(const CCall& call, Activity activity);
    int refuseOpen(const CCall& call, int result, const char* reason, int priority = DUzEre::priorityError);

    int abandonOpen(const CCall& call, const char* reason);
    bool createEventSubscribe();
    bool createStreamSource();
    bool createPart(bool (CCameraSession::*make)(), const char* name, DUzEre::CallSite site = {});
    void enableAutoReConnect();
    void unsubscribeArgsAll();
    void stopUsingCamera();
    void closeForGood();
    void awaitActivity(bool atExit);

    /// What the application chose for its connection, which the next one must have again.
    struct ConnectionSettings {
        ICamera::ECameraAccessPermission permission = ICamera::accessPermissionControl;
        ICamera::_STRANSMISSION_TYPE transmission = {};
    };
    ConnectionSettings readSettings() const;

    /// Hears of the closes of the session's camera from now on. True if it is another camera than the one watched till
    /// now, whose closes have gone unheard.
    bool watchCamera();
    void takeBack();
    bool reconnect(ICamera::ECameraAccessPermission permission, const char* failure);
    bool resumeSession();
    bool rebuildSession();
    void stopGrab();
    bool restartGrab();
    bool failRecovery(const char* reason, DUzEre::CallSite site = {}) const;

    CCameraSession m_session;
    CHandleState m_state;
    std::unique_ptr<CHandleEvents> m_events;
    CImageSaver m_imageSaver;
    CLogBudget m_openLogBudget{CLogBudget::Full};
    CLogBudget m_imageLogBudget{0};
    /// Those of the lost connection, while the camera is waited for: another front end may have connected it since.
    std::optional<ConnectionSettings> m_lostSettings;
    /// The watched camera, and the watch. Both change only within an activity.
    ICameraPtr m_watchedCamera;
    std::shared_ptr<void> m_closingWatch;
    std::atomic<bool> m_resumeGrabbing = false;
    uint32_t m_reconnectCount = 0;
    uint32_t m_regrabCount = 0;
};

} // namespace Korva::GenICam
