#pragma once

#include "api/common/FramePump.h"
#include "core/camera/InternalCamera.h"
#include "qxsdk/genicam/Camera.h"
#include "qxsdk/genicam/EventSubscribe.h"

#include <atomic>
#include <mutex>
#include <string>

namespace Korva::GenICam {

/// A camera with what a C handle needs of it while it is open: a stream source, an event subscription and a frame pump.
///
/// Any thread may call. The getters hand out copies, which stay usable when a reconnection replaces the originals.
class CCameraSession {
public:
    /// `pumpName`, a literal, names the thread of the frame callback.
    CCameraSession(const ICameraPtr& camera, const char* pumpName, PumpLines pumpLines = {});

    /// Both outlast the camera's leaving the registry.
    const char* getKey() const { return m_key.c_str(); }
    const char* getSerialNumber() const { return m_serialNumber.c_str(); }
    /// Never empty.
    ICameraPtr getCamera() const;
    /// Both are empty while the camera is closed.
    IStreamSourcePtr getStreamSource() const;
    IEventSubscribePtr getEventSubscribe() const;
    CFramePump& pump() { return m_pump; }

    /// A discovery replaces a closed camera that has changed its address, or was away. This takes up its successor.
    ICameraPtr refreshCamera();

    using EConnectOutcome = CInternalCamera::EConnectOutcome;
    /// Connects the camera, or its successor (see refreshCamera()). The session holds the connection if this call made
    /// it; not one that was there before, which another front end or handle made.
    EConnectOutcome open(ICamera::ECameraAccessPermission permission);
    /// As open(), but true also when the camera was connected already.
    bool connect(ICamera::ECameraAccessPermission permission) { return open(permission) != EConnectOutcome::failed; }
    /// Whether a connection that this session made has not been given up yet. It may have been lost, closed or
    /// replaced by another's since.
    bool holdsConnection() const { return m_connection != 0; }
    /// Whether the connection that stands, live, is the one that this session made: not one lost since, nor another
    /// front end's, made over the lost one or after its close.
    bool hasConnectionStanding() const;
    /// Holds a connection that its front end made for it, before the session was at hand.
    void holdConnection(CInternalCamera::ConnectionNumber number) { m_connection = number; }

    /// Each replaces the object that is held, and is false if there is no new one.
    bool createStreamSource();
    bool createEventSubscribe();

    /// The stream's calls of these names, which also keep the pump informed.
    bool startGrabbing(const IStreamSourcePtr& stream, uint64_t maxImagesGrabbed, EGrabStrategy strategy);
    bool stopGrabbing(IStreamSource& stream);
    bool clearFrameBuffer(IStreamSource& stream);
    /// False only when a grab was running and did not stop properly.
    bool stopIfGrabbing();

    /// A release gives up the connection that the session holds, and no other, and holds nothing afterwards, whatever
    /// the answer. Without one, a session whose stream source's connection has been given up already is released as it
    /// is, and one that found the camera connected by another front end, or whose connection another has closed,
    /// answers whether the camera is connected, and leaves it. One that has neither stream source nor subscription was
    /// never opened, its open failed or found the camera open, or it has been released already; the release is then
    enum class Unopened {
        released, ///< done (true)
        refused,  ///< refused (false), with the line of a disconnect that failed, as for a camera that was not open
    };

    /// What a release answers for a connection of its own that is gone: closed since, by another, with none standing.
    enum class Gone {
        refused,  ///< refused (false), as a disconnect of a closed camera
        released, ///< done (true): nothing is left to give up, as for a reconnection that goes on to connect
    };

    /// Ends the pump's thread and disconnects, but keeps the stream source and the subscription.
    bool releaseCamera(DUzEre::CallSite site = {}, Unopened unopened = Unopened::released, Gone gone = Gone::refused);
    /// The same, and drops those two if it succeeds.
    bool disConnect(DUzEre::CallSite site = {}, Unopened unopened = Unopened::released);

private:
    /// The old object goes outside the mutex, because a stream source stops its grab then.
    template <class Pointer>
    bool replace(Pointer& member, Pointer value);

    const std::string m_key;
    const std::string m_serialNumber;

    mutable std::mutex m_mutex; ///< held only to copy or replace a pointer
    ICameraPtr m_cameraSptr;
    IStreamSourcePtr m_streamSptr;
    IEventSubscribePtr m_eventSubscribeSptr;
    std::atomic<bool> m_released = false; ///< the stream source belongs to a connection that has been given up
    std::atomic<CInternalCamera::ConnectionNumber> m_connection = 0; ///< see holdsConnection()

    std::mutex m_grabMutex; ///< keeps the pump in step with the stream; neither waits for a callback under it
    CFramePump m_pump;
};

} // namespace Korva::GenICam
