#pragma once

#include <cstdint>
#include <mutex>

namespace Korva::GenICam {

class CTransportLayer;

/// Moves data to and from a camera's serial port, through a window of its register space. Transfers exclude one
/// another.
class CUartWindow {
public:
    explicit CUartWindow(CTransportLayer& port) : m_port(port) {}

    /// The bytes received, at most `count`; 0, with the last error set, when an access fails.
    uint64_t readExtendData(void* buffer, uint64_t count);
    /// The bytes that the camera accepted, at most `count`, even when an access fails.
    uint64_t writeExtendData(const void* buffer, uint64_t count);

private:
    void announce(uint64_t count);
    uint32_t readPieceCount();

    CTransportLayer& m_port;
    std::mutex m_extendDataMutex;
};

} // namespace Korva::GenICam
