#pragma once

#include "qxsdk/infra/PrintLog.h"

#include <memory>
#include <mutex>
#include <string>
#include <utility>

/// Collects the print log's lines, up to a level, for as long as it exists.
class PrintCapture {
public:
    explicit PrintCapture(int level = Korva::Infra::logLevelWarn)
    {
        Korva::Infra::setPrintLogLevel(level);
        Korva::Infra::setLogPrinter([printed = m_printed](const char* line) {
            const std::lock_guard lock(printed->mutex);
            printed->text += line;
        });
    }

    ~PrintCapture()
    {
        Korva::Infra::setLogPrinter({});
        Korva::Infra::setPrintLogLevel(Korva::Infra::logLevelWarn);
    }

    /// What was printed since the last call.
    std::string take()
    {
        const std::lock_guard lock(m_printed->mutex);
        return std::exchange(m_printed->text, {});
    }

private:
    struct Printed {
        std::mutex mutex;
        std::string text;
    };

    /// Shared with the printer, which another thread may still be running when it is replaced.
    const std::shared_ptr<Printed> m_printed = std::make_shared<Printed>();
};
