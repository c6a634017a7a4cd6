#pragma once

#include "transport/gige/CommandChannel.h"

namespace Korva::KRGenTL {

/// The area in the flash memory of our own cameras that is the application's to use.
class CUserData {
public:
    explicit CUserData(CCommandChannel& command) : m_command(command) {}

    /// Returns the bytes read before any failure.
    uint32_t read(uint8_t* buffer, uint32_t length);

    /// Writes as much as the area holds, and commits it. Returns the bytes written before any failure, or 0 if the
    /// commit fails.
    uint32_t write(const uint8_t* buffer, uint32_t length);

private:
    CCommandChannel& m_command;
    std::mutex m_writeMutex; ///< keeps two writers' pieces apart
};

} // namespace Korva::KRGenTL
