#pragma once

#include "qxsdk/genicam_tables.h"
#include "sim/Rig.h"
#include "support/Environment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

/// Simulated cameras, reached through the function tables. Set-up that fails throws, and so ends the test.
class TablesTest : public testing::Test {
protected:
    TablesTest()
    {
        if (GENICAM_getSystemInstance(&system) != 0)
            throw std::runtime_error("no system table");
    }

    ~TablesTest() override
    {
        // While the simulated cameras still answer.
        for (uint32_t i = 0; cameras && i < count; ++i) {
            if (cameras[i].priv)
                cameras[i].disConnect(&cameras[i]);
        }
    }

    /// Until that many cameras or more are found: on a busy machine, a simulated camera can miss the 50 ms for which
    /// one discovery listens.
    GENICAM_Camera* discover(uint32_t wanted = 1)
    {
        const bool found = eventually(
            [&] { return system->discovery(system, &cameras, &count, GENICAM_INTERFACE_ALL) == 0 && count >= wanted; });
        if (!found)
            throw std::runtime_error("the discovery failed");
        return cameras;
    }

    /// Adds a camera, discovers it, and opens it as `camera`.
    Sim::Camera& open(Sim::CameraConfig config = {})
    {
        Sim::Camera& simulated = rig.addCamera(std::move(config));
        camera = discover();
        if (camera->connect(camera, GENICAM_ACCESS_CONTROL) != 0)
            throw std::runtime_error("the camera did not open");
        return simulated;
    }

    /// Slot `slot` of a table, as a function of the given type: how an application that knows only the slot numbers
    /// calls it.
    template <class Function, class Table>
    static Function slot(Table* table, size_t slot)
    {
        Function function;
        std::memcpy(&function, reinterpret_cast<const char*>(table) + slot * sizeof(void*), sizeof function);
        return function;
    }

    Sim::Rig rig;
    GENICAM_System* system = nullptr;
    GENICAM_Camera* cameras = nullptr;
    uint32_t count = 0;
    GENICAM_Camera* camera = nullptr;
};

/// All that the library has logged in this test.
std::string libraryLog();
