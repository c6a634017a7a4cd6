#pragma once

#include "core/acquisition/BufferPool.h"
#include "core/acquisition/FetchGate.h"
#include "core/acquisition/PayloadFormat.h"
#include "qxsdk/core/Frame.h"

#include <atomic>

namespace Korva::GenICam {

/// Turns the filled buffers of a stream into frames, for any number of threads at once. A fetch copies no pixel, does
/// not talk to the device, and takes no lock that a start or a stop holds while it waits.
class CFrameFetcher {
public:
    enum class Result { Frame, NoFrame, NotOpened, LimitReached };

    explicit CFrameFetcher(const CameraPtr& camera);

    /// `frame` is changed only by Result::Frame.
    Result getFrameFromProtocolStack(CFrame& frame, uint32_t timeoutMs);

    // A grab is these three in order. Between the last two the caller stops the stream, which wakes the fetches.
    void open(std::shared_ptr<CBufferPool> pool, const PayloadFormat& format, uint64_t imageLimit);
    void close() { m_gate.close(); }
    void waitForFetches() { m_gate.waitUntilEmpty(); }

    const std::string& serialNumber() const { return m_serialNumber; }

private:
    /// After each start so many failures are logged as errors; a caller that keeps trying then goes quiet.
    static constexpr int ErrorLogBudget = 10;

    bool takeFrame(const CameraPtr& camera, CFrame& frame, uint32_t timeoutMs);
    void stopCameraOnce(const CameraPtr& camera);
    int failurePriority();

    const Memory::TWeakPtr<CInternalCamera> m_camera;
    const std::string m_serialNumber;
    std::atomic<int> m_errorLogBudget = 0;

    CFetchGate m_gate;
    // Written only while the gate is closed and empty, and read only with a pass.
    std::shared_ptr<CBufferPool> m_pool;
    PayloadFormat m_format;
    std::atomic<bool> m_cameraStopped = false;
};

} // namespace Korva::GenICam
