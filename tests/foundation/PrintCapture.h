#pragma once

#include "qxsdk/infra/PrintLog.h"

#include <mutex>
#include <string>
#include <utility>

/// Collects the print log's lines, up to a level, for as long as it exists.
class PrintCapture {
public:
    explicit PrintCapture(int level = Korva::Infra::logLevelWarn)
    {
        Korva::Infra::setPrintLogLevel(level);
        Korva::Infra::setLogPrinter({&PrintCapture::print, this});
    }

    ~PrintCapture()
    {
        Korva::Infra::setLogPrinter({});
        Korva::Infra::setPrintLogLevel(Korva::Infra::logLevelWarn);
    }

    /// What was printed since the last call.
    std::string take()
    {
        const std::lock_guard lock(m_mutex);
        return std::exchange(m_text, {});
    }

private:
    void print(const char* line)
    {
        const std::lock_guard lock(m_mutex);
        m_text += line;
    }

    std::mutex m_mutex;
    std::string m_text;
};
