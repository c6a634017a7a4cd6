#pragma once

#include "api/common/CallbackSlot.h"
#include "qxsdk/genicam/StreamSource.h"
#include "qxsdk/iqx_types.h"
#include "transport/common/Worker.h"

#include <memory>
#include <string>

namespace Korva::GenICam {

/// Where the lines of the pumps of the two C interfaces differ.
struct PumpLines {
    DUzEre::Priority failurePriority = DUzEre::priorityTrace; ///< of a frame that is invalid or cannot be handed out
    DUzEre::Priority missingStreamPriority = DUzEre::priorityTrace; ///< of a procedure that finds no stream source
    bool namesProcessor = true;                                     ///< in the line that enters the procedure
};

/// The thread that fetches a stream's frames for the application's frame procedure. It sleeps, without waking, while
/// there is no procedure or no grab, and says once in each such spell what it lacks. The procedure may stop, restart or
/// destroy its pump.
class CFramePump {
public:
    /// `threadName` is a literal.
    CFramePump(const char* threadName, std::string serialNumber, PumpLines lines = {});

    /// A procedure starts the thread; a null leaves it idle. False if it cannot be started.
    bool attach(TCallback<IQX_Frame> callback);
    /// The procedure attached now.
    TCallback<IQX_Frame> callback() const;

    /// Ends the thread but keeps the procedure. Waits for a running call of it, unless that is the caller, and for a
    /// running fetch: stop the grab first.
    void stop();
    /// Starts the thread again if there is a procedure.
    bool resume();

    /// Tells the pump which stream is grabbing; empty when none is.
    void setGrabbingStream(const IStreamSourcePtr& stream);
    /// Tells the pump whether its handle holds a stream source, grabbing or not.
    void setStreamSourceHeld(bool held);

    /// A fetch of the application's own. A fetch that the pump began before its procedure was removed cannot be called
    /// off, so its frame is handed on here rather than lost.
    bool getFrame(IStreamSource& stream, CFrame& frame, uint32_t timeoutMs);
    /// Drops such a frame.
    void dropSpareFrame();

private:
    class Shared;

    const std::shared_ptr<Shared> m_shared; ///< all that the thread uses
    KRGenTL::CWorker m_worker;
};

} // namespace Korva::GenICam
