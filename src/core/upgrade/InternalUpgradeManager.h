#pragma once

#include "qxsdk/export.h"
#include "qxsdk/infra/String.h"
#include "qxsdk/memory/SharedPtr.h"

#include <memory>

namespace Korva::GenICam {

class CInternalCamera;

struct SUpgradeProgress {
    enum EState : uint32_t {
        stateStarted = 0,
        stateReadyForFile = 1,
        stateUpdating = 2,
        stateFinished = 3,
        stateCameraPhaseA = 4, ///< this and the next are the firmware's own
        stateCameraPhaseB = 5,
        stateConnectFailed = 6,
        stateReadIdFailed = 7,
        stateFailed = 8,
        stateDeviceLost = 9,
    };

    uint32_t state = stateStarted; ///< An EState.
    uint8_t progress = 0;          ///< percent
};

/// Upgrades the firmware of cameras: startServer, upgradeCamera for each, watch their progress, stopServer. GigE Vision
/// cameras fetch the file from the manager's TFTP server; others have it written into their memory. Any thread may
/// call.
class QX_API CInternalUpgradeManager {
public:
    class QX_LOCAL Impl;

    CInternalUpgradeManager();
    /// Calls stopServer.
    ~CInternalUpgradeManager();

    Impl& impl() const { return *m_impl; }

    /// `path` is a firmware file that ends in ".bin", or a folder. A GigE Vision camera that is being upgraded may
    /// fetch any file of that folder, or of the file's; nobody else is answered. False when started already, and when
    /// UDP port 69 is taken or needs a privilege that the process lacks; the last error then tells which.
    bool startServer(const char* path);
    /// Forgets all upgrades, after waiting for files that are being written into a camera. Cameras stay connected.
    void stopServer();
    bool isStart();
    bool isIdle();

    /// Connects the camera and starts its upgrade. False if that fails, and if it was tried since the last stopServer.
    bool upgradeCamera(Memory::TSharedPtr<CInternalCamera> camera);
    /// Refreshed every 2 s. A camera that is not being upgraded counts as finished.
    SUpgradeProgress getUpgradeProcess(Memory::TSharedPtr<CInternalCamera> camera);
    /// False, with `log` unchanged, for a camera that is not being upgraded.
    bool getUpgradeLog(Memory::TSharedPtr<CInternalCamera> camera, Infra::CString& log);

private:
    const std::unique_ptr<Impl> m_impl;
};

} // namespace Korva::GenICam
