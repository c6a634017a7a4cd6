#pragma once

#include "qxsdk/genicam/Camera.h"
#include "qxsdk/genicam/System.h"
#include "sim/gentl/SimProducer.h"
#include "support/Environment.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <stdexcept>

/// The camera keys of the simulated producer's standard layout.
namespace SimKeys {
inline constexpr char GevKey[] = "SimVendor:SN-GEV-0:SimIF_GEV_SimIF_GEV#dev0";
inline constexpr char ZippedKey[] = "SimVendor:SN-GEV-1:SimIF_GEV_SimIF_GEV#dev1";
inline constexpr char PlainKey[] = "SimVendor:SN-U3V-0:SimIF_U3V_SimIF_U3V#dev0";
inline constexpr char EuresysKey[] = "SimVendor:SN-CXP-0:SimIF_CXP_Euresys_SimIF_CXP_Euresys#dev0";
inline constexpr char MatroxKey[] = "SimVendor:SN-CXP-1:SimIF_CXP_Matrox_SimIF_CXP_Matrox#dev0";
inline constexpr char CoaXPressKey[] = "SimVendor:SN-CXP-2:SimIF_CXP_SimIF_CXP#dev0";
inline constexpr char CameraLinkKey[] = "SimVendor:SN-CL-0:SimIF_CL_SimIF_CL#dev0";
} // namespace SimKeys

/// The controls of the simulated producer, found in the same file that the library loads.
struct SimProducerControls {
#define QX_SIM_CONTROL(name) decltype(&::SimProducer_##name) name = nullptr;
    QX_SIM_CONTROL(reset)
    QX_SIM_CONTROL(clearLayout)
    QX_SIM_CONTROL(addInterface)
    QX_SIM_CONTROL(addDevice)
    QX_SIM_CONTROL(setVendor)
    QX_SIM_CONTROL(failAt)
    QX_SIM_CONTROL(clearFailures)
    QX_SIM_CONTROL(setJournal)
    QX_SIM_CONTROL(openCount)
    QX_SIM_CONTROL(staleHandleCount)
    QX_SIM_CONTROL(orphaningCloseCount)
    QX_SIM_CONTROL(pendingFailures)
    QX_SIM_CONTROL(callCount)
    QX_SIM_CONTROL(shapeNextFrame)
    QX_SIM_CONTROL(setFrameInterval)
    QX_SIM_CONTROL(framesDelivered)
    QX_SIM_CONTROL(isBufferBase)
    QX_SIM_CONTROL(pixel)
    QX_SIM_CONTROL(descriptionOf)
    QX_SIM_CONTROL(streamRegister)
    QX_SIM_CONTROL(ownLoopRate)
#undef QX_SIM_CONTROL

    explicit SimProducerControls(const std::string& path) : m_handle(::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
    {
        if (m_handle == nullptr)
            throw std::runtime_error("the simulated producer does not load");
#define QX_SIM_BIND(name) name = reinterpret_cast<decltype(name)>(::dlsym(m_handle, "SimProducer_" #name));
        QX_SIM_BIND(reset)
        QX_SIM_BIND(clearLayout)
        QX_SIM_BIND(addInterface)
        QX_SIM_BIND(addDevice)
        QX_SIM_BIND(setVendor)
        QX_SIM_BIND(failAt)
        QX_SIM_BIND(clearFailures)
        QX_SIM_BIND(setJournal)
        QX_SIM_BIND(openCount)
        QX_SIM_BIND(staleHandleCount)
        QX_SIM_BIND(orphaningCloseCount)
        QX_SIM_BIND(pendingFailures)
        QX_SIM_BIND(callCount)
        QX_SIM_BIND(shapeNextFrame)
        QX_SIM_BIND(setFrameInterval)
        QX_SIM_BIND(framesDelivered)
        QX_SIM_BIND(isBufferBase)
        QX_SIM_BIND(pixel)
        QX_SIM_BIND(descriptionOf)
        QX_SIM_BIND(streamRegister)
        QX_SIM_BIND(ownLoopRate)
#undef QX_SIM_BIND
    }
    ~SimProducerControls()
    {
        ::dlclose(m_handle);
    }

    SimProducerControls(const SimProducerControls&) = delete;
    SimProducerControls& operator=(const SimProducerControls&) = delete;

private:
    void* m_handle;
};

/// Resets a simulated producer as a new process would find it. The reset forgets every handle that the producer gave
/// out, so the library lets go of its producer first, as it does when a path of no producer is named: it closes what
/// it holds and unloads it, and the next discovery loads and opens the producer anew.
inline void resetProducer(void (*reset)())
{
    Korva::GenICam::CSystem::CameraList none;
    Korva::GenICam::CSystem::getInstance().discoveryByGenTL(none, "");
    reset();
}

/// The simulated GenTL producer, reset for each test, with its journal in a file of the test's own.
class GenTLFixture : public testing::Test {
protected:
    static std::string producerPath() { return buildPath("sim/SimProducer.cti"); }
    static std::string producerWithoutEventKill() { return buildPath("sim/SimProducerWithoutEventKill.cti"); }

    GenTLFixture() : journalPath(std::filesystem::temp_directory_path() / "gentl-journal.txt")
    {
        resetProducer(sim.reset);
        std::filesystem::remove(journalPath);
        sim.setJournal(journalPath.c_str());
    }

    ~GenTLFixture() override
    {
        for (const auto& camera : opened)
            camera->disConnect();
        sim.setJournal(nullptr);
    }

    Korva::GenICam::CSystem::CameraList discover()
    {
        Korva::GenICam::CSystem::CameraList cameras;
        if (!system.discoveryByGenTL(cameras, producerPath().c_str()))
            throw std::runtime_error("the GenTL discovery failed");
        return cameras;
    }

    /// Opens the camera of that key, which the last discovery found.
    Korva::GenICam::ICameraPtr open(const std::string& key)
    {
        auto camera = system.getCameraPtr(key.c_str());
        if (!camera || !camera->connect(Korva::GenICam::ICamera::accessPermissionControl))
            throw std::runtime_error("the camera " + key + " did not open");
        opened.push_back(camera);
        return camera;
    }

    std::string journal() const { return readFile(journalPath); }

    static inline SimProducerControls sim{producerPath()};
    Korva::GenICam::CSystem& system = Korva::GenICam::CSystem::getInstance();
    const std::string journalPath;
    std::vector<Korva::GenICam::ICameraPtr> opened;
};
