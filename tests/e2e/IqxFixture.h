#pragma once

#include "qxsdk/iqx.h"
#include "sim/Rig.h"
#include "support/Environment.h"

#include <gtest/gtest.h>

#include <atomic>

/// A simulated camera, reached through the main C interface.
///
///     TEST_F(IqxTest, Name)
///     {
///         open({.triggered = true});
///         EXPECT_EQ(IQX_StartGrabbing(handle), IQX_OK);
///         camera().sendFrames();
///
/// A step of the set-up that fails throws, and so ends the test.
class IqxTest : public testing::Test {
protected:
    ~IqxTest() override;

    /// Enumerates until that many cameras or more are listed: on a busy machine, a simulated camera can miss the 50 ms
    /// for which one enumeration listens.
    static IQX_DeviceList enumerate(size_t count);

    /// Adds a camera, enumerates, and makes `handle` that camera's.
    void create(Sim::CameraConfig config = {});
    /// As create(), and opens it.
    void open(Sim::CameraConfig config = {});

    /// The camera that was added last.
    Sim::Camera& camera() { return *m_camera; }

    /// Fetches, checks and releases that many frames of the camera's pattern.
    testing::AssertionResult grabsExactFrames(unsigned count = 3);

    Sim::Rig rig;
    IQX_HANDLE handle = nullptr;

private:
    Sim::Camera* m_camera = nullptr;
    std::vector<IQX_HANDLE> m_handles;
};

/// Only ever ends a failing test.
inline constexpr uint32_t GenerousMs = 20'000;

/// Whether the frame holds, byte for byte, what the simulated camera sends under its block id.
bool isExact(const IQX_Frame& frame);

/// All that the library has logged in this test.
std::string libraryLog();

/// A frame procedure's user data that counts the exact frames, and the others.
struct FrameCounter {
    static void onFrame(IQX_Frame* frame, void* counter);

    /// Waits for that many more exact frames.
    bool getsMore(unsigned count = 3) const;

    std::atomic<unsigned> exact = 0;
    std::atomic<unsigned> wrong = 0;
};
