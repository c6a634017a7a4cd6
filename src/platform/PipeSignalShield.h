#pragma once

namespace Korva::Platform {

/// Discards the SIGPIPE that the calling thread raises while this object exists. It leaves errno alone.
class PipeSignalShield {
public:
    PipeSignalShield();
    PipeSignalShield(const PipeSignalShield&) = delete;
    PipeSignalShield& operator=(const PipeSignalShield&) = delete;
    ~PipeSignalShield();

private:
    bool m_wasBlocked = false;
    bool m_wasPending = false; ///< That signal is the application's own, and must stay.
};

} // namespace Korva::Platform
