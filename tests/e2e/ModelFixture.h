#pragma once

#include "qxsdk/genicam/System.h"
#include "qxsdk/infra/Error.h"
#include "sim/Rig.h"
#include "support/Environment.h"

#include <gtest/gtest.h>

#include <stdexcept>

/// Simulated cameras, reached through the exported classes. Set-up that fails throws, and so ends the test.
class ModelFixture : public testing::Test {
protected:
    static constexpr int CameraOffline = 0x10000002;
    static constexpr int CameraNotFound = 0x1000000B;

    /// While the simulated camera still answers.
    void TearDown() override
    {
        if (const auto known = system.getCameraPtr("QXSDK:SIM0001"))
            known->disConnect();
    }

    /// Until that many cameras or more are found: on a busy machine, a simulated camera can miss the 50 ms for which
    /// one discovery listens.
    Korva::GenICam::CSystem::CameraList discover(size_t count = 1)
    {
        Korva::GenICam::CSystem::CameraList cameras;
        bool succeeded = false;
        const bool ended = eventually([&] {
            cameras.clear();
            succeeded = system.discovery(cameras);
            return !succeeded || cameras.size() >= count;
        });
        if (!ended || !succeeded)
            throw std::runtime_error("the discovery failed");
        return cameras;
    }

    /// Adds the rig's first camera, and opens it as `camera`.
    Sim::Camera& connect(Sim::CameraConfig config = {})
    {
        Sim::Camera& simulated = rig.addCamera(std::move(config));
        discover();
        camera = system.getCameraPtr("QXSDK:SIM0001");
        if (!camera || !camera->connect())
            throw std::runtime_error("the camera did not open");
        return simulated;
    }

    /// The last error that `call` sets; 0 if it sets none.
    template <class Call>
    static int errorOf(Call call)
    {
        Korva::Infra::setLastError(0);
        call();
        return Korva::Infra::getLastError();
    }

    Sim::Rig rig;
    Korva::GenICam::CSystem& system = Korva::GenICam::CSystem::getInstance();
    Korva::GenICam::ICameraPtr camera;
};
