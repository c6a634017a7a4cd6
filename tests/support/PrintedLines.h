#pragma once

#include "qxsdk/infra/PrintLog.h"

#include <mutex>
#include <string>
#include <vector>

/// Collects the lines of the foundation's print log for as long as it lives.
class PrintedLines {
public:
    PrintedLines()
    {
        m_print = [this](const char* line) {
            const std::lock_guard lock(m_mutex);
            m_lines.emplace_back(line);
            return true;
        };
        Korva::Infra::attachPrint(m_print);
    }
    ~PrintedLines() { Korva::Infra::detachPrint(m_print); }

    PrintedLines(const PrintedLines&) = delete;
    PrintedLines& operator=(const PrintedLines&) = delete;

    /// The lines printed so far that hold `part`, in their order.
    std::vector<std::string> holding(const std::string& part) const
    {
        const std::lock_guard lock(m_mutex);
        std::vector<std::string> found;
        for (const std::string& line : m_lines)
            if (line.find(part) != std::string::npos)
                found.push_back(line);
        return found;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
    Korva::Infra::PrintProc m_print;
};
