#include "e2e/MatrixFrontEnds.h"
#include "e2e/MatrixSimulators.h"
#include "qxsdk/iqx.h"
#include "support/Environment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

/// A frame that the application still holds when its camera is closed, or when its device is pulled out, shows the
/// pixels that it came with until it is released, on every technology whose stream lends out memory of its driver or
/// its own; and its late release reaches no device opened since.
namespace Matrix {
namespace {

constexpr uint32_t GenerousMs = 20'000;

class IqxCamera {
public:
    explicit IqxCamera(Device& device) : m_device(device)
    {
        if (const auto mask = device.iqxInterface()) {
            if (!eventually([&] { return iqxLists({device.key()}, *mask); }))
                throw std::runtime_error(device.key() + " is not listed");
        } else {
            device.discover();
        }
        m_control = iqxHandleOf(device.key());
        m_stream = device.streamKey() == device.key() ? m_control : iqxHandleOf(device.streamKey());
    }
    ~IqxCamera()
    {
        IQX_DestroyHandle(m_control);
        if (m_stream != m_control)
            IQX_DestroyHandle(m_stream);
    }
    IqxCamera(const IqxCamera&) = delete;
    IqxCamera& operator=(const IqxCamera&) = delete;

    /// A camera behind a card opens after the card.
    bool open() { return (m_stream == m_control || IQX_Open(m_stream) == IQX_OK) && IQX_Open(m_control) == IQX_OK; }
    bool close() { return IQX_Close(m_control) == IQX_OK && (m_stream == m_control || IQX_Close(m_stream) == IQX_OK); }
    bool start() { return IQX_StartGrabbing(m_stream) == IQX_OK; }
    bool stop() { return IQX_StopGrabbing(m_stream) == IQX_OK; }

    /// The next frame, which the caller releases.
    bool fetch(IQX_Frame& frame, uint32_t timeoutMs = GenerousMs)
    {
        if (const char* command = m_device.trigger(); command && IQX_ExecuteCommandFeature(m_stream, command) != IQX_OK)
            return false;
        return IQX_GetFrame(m_stream, &frame, timeoutMs) == IQX_OK;
    }
    bool release(IQX_Frame& frame) { return IQX_ReleaseFrame(m_stream, &frame) == IQX_OK; }

    bool isExact(const IQX_Frame& frame) const
    {
        const IQX_FrameInfo& info = frame.frameInfo;
        return m_device.isExact({info.blockID, frame.pData, info.imageSize, info.imageWidth, info.imageHeight,
                                 info.imagePixelFormat, info.frameStatus});
    }

    /// Fetches and releases frames, each exact.
    bool grabsExactly(int count)
    {
        for (int i = 0; i < count; ++i) {
            IQX_Frame frame;
            if (!fetch(frame))
                return false;
            const bool exact = isExact(frame);
            if (!release(frame) || !exact)
                return false;
        }
        return true;
    }

private:
    Device& m_device;
    IQX_HANDLE m_control = nullptr;
    IQX_HANDLE m_stream = nullptr;
};

/// A device of the technology, plugged in, and its camera, not yet open.
struct Plugged {
    explicit Plugged(Technology technology) : device(pluggedIn(technology, simulators)), camera(*device) {}

    static std::unique_ptr<Device> pluggedIn(Technology technology, Simulators& simulators)
    {
        std::unique_ptr<Device> device = start(technology);
        device->plugIn(simulators);
        return device;
    }

    LocalSimulators simulators;
    const std::unique_ptr<Device> device;
    IqxCamera camera;
};

class HeldFrame : public testing::TestWithParam<Technology> {};

TEST_P(HeldFrame, KeepsItsPixelsAfterTheCloseUntilItIsReleased)
{
    Plugged plugged(GetParam());
    IqxCamera& camera = plugged.camera;
    ASSERT_TRUE(camera.open());
    ASSERT_TRUE(camera.start());
    IQX_Frame held;
    ASSERT_TRUE(camera.fetch(held));
    ASSERT_TRUE(camera.isExact(held));
    const std::vector<uint8_t> pixels(static_cast<const uint8_t*>(held.pData),
                                      static_cast<const uint8_t*>(held.pData) + held.frameInfo.imageSize);
    ASSERT_TRUE(camera.stop());
    ASSERT_TRUE(camera.close());

    // Opened again, the device fills its buffers anew; the held frame is none of them, and still as it came.
    ASSERT_TRUE(camera.open());
    ASSERT_TRUE(camera.start());
    EXPECT_TRUE(camera.grabsExactly(6));
    EXPECT_TRUE(camera.isExact(held));
    EXPECT_EQ(std::memcmp(held.pData, pixels.data(), pixels.size()), 0);

    // Released after the close, it goes back to no device: the one open now keeps grabbing.
    ASSERT_TRUE(camera.stop());
    ASSERT_TRUE(camera.close());
    EXPECT_TRUE(camera.isExact(held));
    EXPECT_TRUE(camera.release(held));
    ASSERT_TRUE(camera.open());
    ASSERT_TRUE(camera.start());
    EXPECT_TRUE(camera.grabsExactly(6));
    EXPECT_TRUE(camera.stop());
    EXPECT_TRUE(camera.close());
}

std::string technologyName(const testing::TestParamInfo<Technology>& test)
{
    switch (test.param) {
    case Technology::gigeVision: return "GigEVision";
    case Technology::usb3Vision: return "Usb3Vision";
    case Technology::pcie: return "Pcie";
    case Technology::gigeCard: return "GigECard";
    case Technology::cameraLinkCard: return "CameraLinkCard";
    case Technology::coaXPress: return "CoaXPress";
    default: return "?";
    }
}

INSTANTIATE_TEST_SUITE_P(, HeldFrame,
                         testing::Values(Technology::gigeVision, Technology::usb3Vision, Technology::pcie,
                                         Technology::gigeCard, Technology::cameraLinkCard, Technology::coaXPress),
                         technologyName);

/// Whether a thread of this process has that name.
bool hasThreadNamed(const std::string& name)
{
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string comm;
        std::getline(std::ifstream(task.path() / "comm"), comm);
        if (comm == name)
            return true;
    }
    return false;
}

/// The stacks that stream through a driver: the GigE Vision camera's through the filter driver's ring, which the
/// program's private network lets it open.
class PulledOutDevice : public testing::TestWithParam<Technology> {};

TEST_P(PulledOutDevice, LeavesTheHeldFramesAsTheyCameAndItsHandleFailsUntilItIsClosed)
{
    constexpr int heldCount = 3;
    Plugged plugged(GetParam());
    IqxCamera& camera = plugged.camera;
    ASSERT_TRUE(camera.open());
    ASSERT_TRUE(camera.start());
    std::vector<IQX_Frame> held(heldCount);
    std::vector<std::vector<uint8_t>> pixels;
    for (IQX_Frame& frame : held) {
        ASSERT_TRUE(camera.fetch(frame));
        ASSERT_TRUE(camera.isExact(frame));
        const auto* bytes = static_cast<const uint8_t*>(frame.pData);
        pixels.emplace_back(bytes, bytes + frame.frameInfo.imageSize);
    }
    if (GetParam() == Technology::gigeVision) {
        ASSERT_TRUE(hasThreadNamed("filterReceive")) << "the frames come through the filter driver";
    }

    plugged.device->pullOut();
    // What was on its way when it went may still come; then nothing does.
    EXPECT_TRUE(eventually([&] {
        IQX_Frame late;
        if (!camera.fetch(late, 200))
            return true;
        camera.release(late);
        return false;
    }));
    for (size_t i = 0; i < held.size(); ++i) {
        EXPECT_TRUE(camera.isExact(held[i])) << "frame " << i;
        EXPECT_EQ(std::memcmp(held[i].pData, pixels[i].data(), pixels[i].size()), 0) << "frame " << i;
    }
    EXPECT_TRUE(camera.release(held[0]));
    // The grab ends and the camera closes, each as it may with its device gone; the other frames are released after.
    camera.stop();
    camera.close();
    for (size_t i = 1; i < held.size(); ++i) {
        EXPECT_TRUE(camera.isExact(held[i])) << "frame " << i;
        EXPECT_TRUE(camera.release(held[i])) << "frame " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(, PulledOutDevice,
                         testing::Values(Technology::gigeVision, Technology::usb3Vision, Technology::pcie,
                                         Technology::gigeCard, Technology::cameraLinkCard),
                         technologyName);

} // namespace
} // namespace Matrix
