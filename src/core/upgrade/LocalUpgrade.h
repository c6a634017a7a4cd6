#pragma once

#include <cstdint>

// Upgrades a camera, named by its key, from one file, and looks after it until the end: the camera is reconnected when
// it has restarted, and closed afterwards. Several cameras may be upgraded at once, from different files. The TFTP port
// and all threads are held only while an upgrade runs. Any thread may call.

namespace Korva::GenICam {

enum EUpgradeResult : int {
    upgradeOk = 0,
    upgradeNoSuchCamera = 1,
    upgradeBusy = 2,       ///< the camera is being upgraded, or the process is ending
    upgradeBadFile = 3,    ///< unreadable or empty
    upgradeNoServer = 4,   ///< the TFTP port is taken, or needs a privilege
    upgradeNotStarted = 5, ///< there is no progress to report
    upgradeFailed = 6,     ///< the camera refused, or reported a failure
    upgradeStalled = 7,    ///< the camera has reported nothing new for five minutes
};

struct SUpgradeOptions {
    uint8_t reserved1[3] = {};
    uint8_t mode = 0; ///< 2 or 4. The cameras' upgrade registers know no modes, so both upgrade alike.
    uint8_t reserved2[260] = {};
};
static_assert(sizeof(SUpgradeOptions) == 264);

/// Checks that the camera can be upgraded now, and forgets the outcome of its last upgrade.
int QX_CU_InitBeforeUpgrade(const char* cameraKey, const SUpgradeOptions* options);

/// Returns once the camera has accepted the command. A GigE Vision camera gets this file, whatever name it asks for.
int QX_CU_CallStartUpgrade(const char* cameraKey, const char* path);

/// Writes the percentage, which never falls, and is 100 only when the upgrade has succeeded and the camera is closed.
/// An upgrade that has failed answers its reason instead.
int QX_CU_CallUpgradeProgress(const char* cameraKey, int* progress);

} // namespace Korva::GenICam
