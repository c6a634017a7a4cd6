#pragma once

#include <mutex>
#include <string>

namespace Korva::GenICam {

/// The dated lines that tell how one camera's upgrade went. Any thread may use it.
class CUpgradeLog {
public:
    void add(const char* format, ...) __attribute__((format(printf, 2, 3)));
    std::string text() const;
    /// Without its date and line ends.
    std::string lastMessage() const;

private:
    mutable std::mutex m_mutex;
    std::string m_text;
    std::string m_lastMessage;
};

} // namespace Korva::GenICam
