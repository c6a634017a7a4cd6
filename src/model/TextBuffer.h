#pragma once

#include "foundation/utils/Text.h"

#include <mutex>
#include <string_view>

namespace Korva::GenICam {

/// Keeps the result of one getter that answers a `const char*`.
class CTextBuffer {
public:
    static constexpr int Size = 256;

    static bool fits(std::string_view text) { return text.size() < Size; }

    /// Stores as much as fits, and answers the buffer. Callers read the result without a lock, so an unchanged text is
    /// not written again: threads may share a getter whose value stays the same, such as a camera's key.
    const char* keep(std::string_view text)
    {
        const std::lock_guard lock(m_mutex);
        if (text.substr(0, Size - 1) != m_text)
            copyText(m_text, text);
        return m_text;
    }

private:
    std::mutex m_mutex;
    char m_text[Size] = {};
};

} // namespace Korva::GenICam
