/*
 * Reads the settings at each call and logs a failure only if its text differs from what the
 * previous call left behind.
 */
#include "transport/common/StoredSettings.h"

#include "foundation/utils/NeverDestroyed.h"
#include "log/Log.h"

#include <mutex>
#include <string>

namespace Korva::KRGenTL {
namespace {

/// The failure that was told last; empty after a read that succeeded.
struct ToldFailure {
    std::mutex mutex; ///< a leaf
    std::string failure;
};

} // namespace

Platform::Settings readStoredSettings()
{
    Platform::Settings settings = Platform::Settings::read();
    static NeverDestroyed<ToldFailure> told;
    // Taken after the read, so that callers do not wait for each other's file access.
    const std::lock_guard lock(told->mutex);
    if (!settings.failure().empty() && settings.failure() != told->failure)
        QX_LOG_WARN("settings file %s; no stored setting holds: CameraLink on serial ports is off, and each driver "
                    "family keeps the driver it has, the built-in one unless it loaded a module before",
                    settings.failure().c_str());
    // Stored after a success too, as empty text: of the failures in A, A, success, A, the first
    // and the last are logged.
    told->failure = settings.failure();
    return settings;
}

} // namespace Korva::KRGenTL
