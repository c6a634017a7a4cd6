#pragma once

#include "core/camera/InternalCamera.h"
#include "core/parameters/InternalParameterNode.h"
#include "sim/Rig.h"

#include <gtest/gtest.h>

/// Simulated cameras, discovered and connected through the core. Set-up that fails throws, and so ends the test.
///
///     class GrabTest : public CameraFixture {};
///
///     TEST_F(GrabTest, ...)
///     {
///         connect({.chunks = true});
///         feature("Width").setIntValue(64);
///         EXPECT_EQ(sim().peek(Sim::Reg::Width), 64u);
///     }
class CameraFixture : public testing::Test {
protected:
    using CameraPtr = Korva::Memory::TSharedPtr<Korva::GenICam::CInternalCamera>;

    /// Disconnects every camera, while the simulated ones still answer.
    void TearDown() override;

    /// Adds a camera to the rig, discovers it, and makes it `camera`.
    void discover(Sim::CameraConfig config = {});
    /// The same, and opens it with control access.
    void connect(Sim::CameraConfig config = {});
    /// Opens `camera` with control access.
    bool open() { return camera->connect(Korva::GenICam::CameraTypes::accessPermissionControl); }

    /// Runs a discovery, and answers the registry's object for one of the rig's cameras.
    static CameraPtr rediscover(const Sim::Camera& simulated);

    /// The other end of `camera`.
    Sim::Camera& sim() { return *m_simulated; }
    Korva::GenICam::CInternalParameterNode feature(const char* name) const { return {camera, name}; }

    Sim::Rig rig;
    CameraPtr camera;

private:
    Sim::Camera* m_simulated = nullptr;
};
