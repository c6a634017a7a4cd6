#pragma once

#include "DeviceFixture.h"

namespace Korva::KRGenTL {

/// A simulated camera's stream, opened and driven as the core does it. A failure of the set-up throws.
class Grab {
public:
    using Ids = std::vector<uint64_t>;

    /// Opens the only camera on the link, and its channel 0.
    Grab(Sim::Camera& simulated, const Sim::Link& link, uint32_t permission = accessPermissionControl);
    /// Opens channel 0 of a device that is connected already.
    Grab(Sim::Camera& simulated, TLInterfacePtr adapter, TLDevicePtr opened);
    ~Grab();

    /// Queues new buffers of the camera's payload size, and starts the stream but not the camera.
    void start(uint32_t strategy = 0, uint32_t bufferCount = 8);
    void announceBuffers(uint32_t count);

    /// Null when none comes.
    TLFrameBufferPtr next(uint32_t timeoutMs = 20'000);
    /// Fetches that many frames, checks every pixel, gives them back and returns their block ids.
    Ids fetch(size_t count);

    GenICam::GigEStreamStatisticsInfo counters() const;
    /// Waits until that many frames have been received since the start.
    bool received(uint32_t count) const;

    Sim::Camera& camera;
    const TLInterfacePtr interface;
    const TLDevicePtr device;
    TLStreamPtr stream;
    /// Each frame that was reported as lost, as "<block id> event <code>".
    Collected<std::string> losses;

private:
    const ITLDevice::StreamEventProc m_noteLoss;
};

uint64_t blockIdOf(const TLFrameBufferPtr& frame);

/// Whether the frame has the size and all the pixels of the simulated camera's pattern.
testing::AssertionResult hasPattern(const TLFrameBufferPtr& frame);

} // namespace Korva::KRGenTL
