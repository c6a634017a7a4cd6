#include "e2e/MatrixFrontEnds.h"
#include "e2e/MatrixSimulators.h"
#include "qxsdk/iqx.h"
#include "qxsdk/iqx_fg.h"
#include "support/Environment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

/// A frame that the application still holds when its camera is closed, or when its device is pulled out, shows the
/// pixels that it came with until it is released, on every technology whose stream lends out memory of its driver or
/// its own; and its late release reaches no device opened since. So too through the frame-grabber interface, whose
/// close destroys the handle.
namespace Matrix {
namespace {

constexpr uint32_t GenerousMs = 20'000;

/// A camera through one C interface, whose frames the test holds.
class HeldCamera {
public:
    explicit HeldCamera(Device& device) : m_device(device) {}
    virtual ~HeldCamera() = default;
    HeldCamera(const HeldCamera&) = delete;
    HeldCamera& operator=(const HeldCamera&) = delete;

    virtual bool start() = 0;
    virtual bool stop() = 0;
    /// The next frame, which the caller releases.
    virtual bool fetch(IQX_Frame& frame, uint32_t timeoutMs = GenerousMs) = 0;
    virtual bool release(IQX_Frame& frame) = 0;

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

protected:
    Device& m_device;
};

std::vector<uint8_t> pixelsOf(const IQX_Frame& frame)
{
    const auto* data = static_cast<const uint8_t*>(frame.pData);
    return {data, data + frame.frameInfo.imageSize};
}

class IqxCamera : public HeldCamera {
public:
    explicit IqxCamera(Device& device) : HeldCamera(device)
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
    ~IqxCamera() override
    {
        IQX_DestroyHandle(m_control);
        if (m_stream != m_control)
            IQX_DestroyHandle(m_stream);
    }

    /// A camera behind a card opens after the card.
    bool open() { return (m_stream == m_control || IQX_Open(m_stream) == IQX_OK) && IQX_Open(m_control) == IQX_OK; }
    bool close() { return IQX_Close(m_control) == IQX_OK && (m_stream == m_control || IQX_Close(m_stream) == IQX_OK); }
    bool start() override { return IQX_StartGrabbing(m_stream) == IQX_OK; }
    bool stop() override { return IQX_StopGrabbing(m_stream) == IQX_OK; }
    bool isOpen() const { return IQX_IsOpen(m_control); }
    bool isGrabbing() const { return IQX_IsGrabbing(m_stream); }

    bool fetch(IQX_Frame& frame, uint32_t timeoutMs = GenerousMs) override
    {
        if (const char* command = m_device.trigger(); command && IQX_ExecuteCommandFeature(m_stream, command) != IQX_OK)
            return false;
        return IQX_GetFrame(m_stream, &frame, timeoutMs) == IQX_OK;
    }
    bool release(IQX_Frame& frame) override { return IQX_ReleaseFrame(m_stream, &frame) == IQX_OK; }

private:
    IQX_HANDLE m_control = nullptr;
    IQX_HANDLE m_stream = nullptr;
};

/// A camera behind a card through the frame-grabber interface, whose close destroys a handle.
class FgCamera : public HeldCamera {
public:
    explicit FgCamera(Device& device) : HeldCamera(device)
    {
        const std::optional<FgCard> card = fgCardOf(device.key(), *device.cardKind());
        if (!card)
            throw std::runtime_error(device.key() + " is not listed behind a card");
        m_card = *card;
    }
    ~FgCamera() override
    {
        if (m_camera)
            closeCamera();
        if (m_cardHandle)
            closeCard();
    }

    bool open() { return fgOpen(&m_card, m_device.key(), m_cardHandle, m_camera); }
    bool closeCamera() { return IQX_FG_CloseDevice(std::exchange(m_camera, nullptr)) == IQX_OK; }
    bool closeCard() { return IQX_FG_CloseInterface(std::exchange(m_cardHandle, nullptr)) == IQX_OK; }
    bool start() override { return IQX_FG_StartGrabbing(m_camera) == IQX_OK; }
    bool stop() override { return IQX_FG_StopGrabbing(m_camera) == IQX_OK; }

    /// The card takes the trigger of the camera behind it.
    bool fetch(IQX_Frame& frame, uint32_t timeoutMs = GenerousMs) override
    {
        if (const char* command = m_device.trigger();
            command && IQX_FG_ExecuteCommandFeature(m_cardHandle, command) != IQX_OK)
            return false;
        m_fetchedThrough = m_camera;
        return IQX_FG_GetFrame(m_camera, &frame, timeoutMs) == IQX_OK;
    }
    /// Through the camera's handle that the frames came through, open or closed.
    bool release(IQX_Frame& frame) override { return releaseThrough(m_fetchedThrough, frame) == IQX_OK; }
    static int releaseThrough(void* handle, IQX_Frame& frame) { return IQX_FG_ReleaseFrame(handle, &frame); }

private:
    FgCard m_card;
    IQX_FG_IF_HANDLE m_cardHandle = nullptr;
    IQX_FG_DEV_HANDLE m_camera = nullptr;
    IQX_FG_DEV_HANDLE m_fetchedThrough = nullptr;
};

/// A device of the technology, plugged in.
struct Plugged {
    explicit Plugged(Technology technology) : device(start(technology)) { device->plugIn(simulators); }

    LocalSimulators simulators;
    const std::unique_ptr<Device> device;
};

class HeldFrame : public testing::TestWithParam<Technology> {};

TEST_P(HeldFrame, KeepsItsPixelsAfterTheCloseUntilItIsReleased)
{
    Plugged plugged(GetParam());
    IqxCamera camera(*plugged.device);
    ASSERT_TRUE(camera.open());
    ASSERT_TRUE(camera.start());
    IQX_Frame held;
    ASSERT_TRUE(camera.fetch(held));
    ASSERT_TRUE(camera.isExact(held));
    const std::vector<uint8_t> pixels = pixelsOf(held);
    ASSERT_TRUE(camera.stop());
    ASSERT_TRUE(camera.close());

    // Opened again, the device fills its buffers anew; the held frame is none of them, and still as it came.
    ASSERT_TRUE(camera.open());
    ASSERT_TRUE(camera.start());
    EXPECT_TRUE(camera.grabsExactly(6));
    EXPECT_TRUE(camera.isExact(held));
    EXPECT_EQ(pixelsOf(held), pixels);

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

std::string nameOf(Technology technology)
{
    switch (technology) {
    case Technology::gigeVision: return "GigEVision";
    case Technology::usb3Vision: return "Usb3Vision";
    case Technology::pcie: return "Pcie";
    case Technology::gigeCard: return "GigECard";
    case Technology::cameraLinkCard: return "CameraLinkCard";
    case Technology::cameraLinkCardCamera: return "CameraLinkCardCamera";
    case Technology::coaXPress: return "CoaXPress";
    default: return "?";
    }
}

INSTANTIATE_TEST_SUITE_P(, HeldFrame,
                         testing::Values(Technology::gigeVision, Technology::usb3Vision, Technology::pcie,
                                         Technology::gigeCard, Technology::cameraLinkCard, Technology::coaXPress),
                         [](const auto& test) { return nameOf(test.param); });

enum class FirstClosed { camera, card };

class HeldFrameGrabberFrame : public testing::TestWithParam<std::tuple<Technology, FirstClosed>> {};

/// A frame that came through a handle of the frame-grabber interface goes back through it after the camera or its card
/// is closed, with the pixels that it came with, and through no value that is not a handle of the interface.
TEST_P(HeldFrameGrabberFrame, GoesBackThroughItsHandleAfterEachClose)
{
    const auto [technology, firstClosed] = GetParam();
    Plugged plugged(technology);
    FgCamera camera(*plugged.device);
    ASSERT_TRUE(camera.open());
    ASSERT_TRUE(camera.start());
    IQX_Frame held[2];
    std::vector<uint8_t> pixels[2];
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(camera.fetch(held[i]));
        ASSERT_TRUE(camera.isExact(held[i]));
        pixels[i] = pixelsOf(held[i]);
    }
    ASSERT_TRUE(camera.stop());

    // One frame goes back after the first close, the other after the second.
    const bool cameraFirst = firstClosed == FirstClosed::camera;
    for (int step = 0; step < 2; ++step) {
        ASSERT_TRUE(cameraFirst == (step == 0) ? camera.closeCamera() : camera.closeCard());
        IQX_Frame& frame = held[step];
        EXPECT_TRUE(camera.isExact(frame));
        EXPECT_EQ(pixelsOf(frame), pixels[step]);
        int stranger = 0;
        EXPECT_EQ(FgCamera::releaseThrough(&stranger, frame), IQX_ERR_HANDLE);
        ASSERT_NE(frame.frameHandle, nullptr);
        EXPECT_TRUE(camera.release(frame)) << "step " << step;
        EXPECT_EQ(frame.pData, nullptr);
        EXPECT_FALSE(camera.release(frame)) << "a frame goes back once";
    }

    // Both frames are back: opened again, the camera grabs into every buffer of its ring.
    ASSERT_TRUE(camera.open());
    ASSERT_TRUE(camera.start());
    EXPECT_TRUE(camera.grabsExactly(6));
    EXPECT_TRUE(camera.stop());
}

INSTANTIATE_TEST_SUITE_P(, HeldFrameGrabberFrame,
                         testing::Combine(testing::Values(Technology::gigeCard, Technology::cameraLinkCardCamera,
                                                          Technology::coaXPress),
                                          testing::Values(FirstClosed::camera, FirstClosed::card)),
                         [](const auto& test) {
                             const bool cameraFirst = std::get<FirstClosed>(test.param) == FirstClosed::camera;
                             return nameOf(std::get<Technology>(test.param)) +
                                    (cameraFirst ? "CameraFirst" : "CardFirst");
                         });

/// The stacks that stream through a driver: the GigE Vision camera's through the filter driver's ring, which the
/// program's private network lets it open.
class PulledOutDevice : public testing::TestWithParam<Technology> {};

TEST_P(PulledOutDevice, LeavesTheHeldFramesAsTheyCameAndItsHandleFailsUntilItIsClosed)
{
    constexpr int heldCount = 3;
    Plugged plugged(GetParam());
    IqxCamera camera(*plugged.device);
    ASSERT_TRUE(camera.open());
    ASSERT_TRUE(camera.start());
    std::vector<IQX_Frame> held(heldCount);
    std::vector<std::vector<uint8_t>> pixels;
    for (IQX_Frame& frame : held) {
        ASSERT_TRUE(camera.fetch(frame));
        ASSERT_TRUE(camera.isExact(frame));
        pixels.push_back(pixelsOf(frame));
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
        EXPECT_EQ(pixelsOf(held[i]), pixels[i]) << "frame " << i;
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

// Once the library has noticed that the device went, the handle says what a fetch and a start then find: the camera is
// not open; a handle that gets its camera back by itself ends the grab for that, and any other keeps the grab until it
// is stopped. The camera answers that it is not open as soon as its transport has lost it; the handle ends its grab
// when the loss reaches it a moment later, so the test waits for both.
TEST_P(PulledOutDevice, IsNoLongerOpenAndGrabsAsAStartFinds)
{
    Plugged plugged(GetParam());
    if (const char* why = plugged.device->noLoss())
        GTEST_SKIP() << why;
    IqxCamera camera(*plugged.device);
    ASSERT_TRUE(camera.open());
    ASSERT_TRUE(camera.start());
    ASSERT_TRUE(camera.grabsExactly(1));

    plugged.device->pullOut();
    const bool grabKept = !plugged.device->reconnectsByItself();
    ASSERT_TRUE(eventually([&] { return !camera.isOpen() && camera.isGrabbing() == grabKept; },
                           plugged.device->lossNoticedWithin()))
        << "open " << camera.isOpen() << ", grabbing " << camera.isGrabbing();
    IQX_Frame frame;
    EXPECT_FALSE(camera.fetch(frame, 200));
    EXPECT_FALSE(camera.start()) << (grabKept ? "the grab stands" : "the camera is on its way back");
    EXPECT_FALSE(camera.isOpen());
    EXPECT_EQ(camera.isGrabbing(), grabKept);
}

INSTANTIATE_TEST_SUITE_P(, PulledOutDevice,
                         testing::Values(Technology::gigeVision, Technology::usb3Vision, Technology::pcie,
                                         Technology::gigeCard, Technology::cameraLinkCard),
                         [](const auto& test) { return nameOf(test.param); });

} // namespace
} // namespace Matrix
