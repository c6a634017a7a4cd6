#pragma once

#include "foundation/infra/RotatingFiles.h"
#include "foundation/utils/NeverDestroyed.h"
#include "qxsdk/infra/PrintLog.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace Korva::Infra {

/// The state of the print log.
struct PrintSettings {
    /// What one line needs; it is copied, so that printers run without the lock.
    struct Output {
        PrintOptions options;
        bool showThread = true;
        bool showVersion = false;
        bool showFunction = false;
        LogPrinterProc printer;
        std::vector<PrintProc> attached;
    };

    static PrintSettings& instance()
    {
        static NeverDestroyed<PrintSettings> settings;
        return *settings;
    }

    std::atomic<int> level = logLevelWarn;

    std::mutex mutex; ///< Guards all below.
    Output output;
    bool showTime = true;
    std::map<std::string, int> moduleLevels; ///< Modules are filtered from its first entry on.
    RotatingFiles files;
};

} // namespace Korva::Infra
