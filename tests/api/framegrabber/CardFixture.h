#pragma once

#include "api/framegrabber/FGCommon.h"
#include "platform/Driver.h"
#include "qxsdk/genicam/System.h"
#include "sim/Rig.h"
#include "sim/card/Card.h"
#include "support/Environment.h"

#include <gtest/gtest.h>

#include <filesystem>

/// A GigE capture card with one camera behind it, both connected, with a handle each; the card handle lists the
/// camera, as opening them in turn would. They are found once for all tests of a suite, each of which runs in a folder
/// of its own.
class CardFixture : public testing::Test {
protected:
    struct Devices {
        Devices()
        {
            Korva::Platform::installDriver(Korva::Platform::DriverFamily::gigeCard, Sim::makeCardDriver({simCard}));
            eventually([&] { return findBoth(); });
        }

        ~Devices()
        {
            auto& registry = Korva::GenICam::IQX_FGCommon::getInstance();
            registry.removeHandleFromKeyLists(camera);
            registry.destroyDeviceHandle(camera);
            registry.destroyFGDeviceHandle(card);
            // The handles were made for devices that the classes connected, and a handle gives up only a connection
            // of its own.
            for (const auto& device : {cameraDevice, cardDevice}) {
                if (device)
                    device->disConnect();
            }
            Korva::Platform::installDriver(Korva::Platform::DriverFamily::gigeCard, nullptr);
        }

        bool findBoth()
        {
            Korva::GenICam::CSystem::CameraList found;
            constexpr int mask =
                1 << Korva::GenICam::ICamera::typeGigECaptureCard | 1 << Korva::GenICam::ICamera::typeGigECardCamera;
            if (!Korva::GenICam::CSystem::getInstance().discoveryByAnyInterfaceType(found, mask))
                return false;
            for (const auto& device : found)
                (device->getType() == Korva::GenICam::ICamera::typeGigECaptureCard ? cardDevice : cameraDevice) =
                    device;
            return cardDevice && cameraDevice;
        }

        Sim::Rig rig;
        Sim::Camera& simCamera = rig.addCamera({.width = 64, .height = 8});
        /// The connection's first test packet is this hint with the card's allowance and the IP and UDP headers on
        /// top; at 1464 it is the 1500 bytes that the link takes at once, which spares the connection a search.
        std::shared_ptr<Sim::Card> simCard =
            std::make_shared<Sim::Card>(Sim::CardConfig{.maxPacketSize = 1464}, std::vector<Sim::Link*>{&rig.link()});
        Korva::GenICam::ICameraPtr cardDevice;
        Korva::GenICam::ICameraPtr cameraDevice;
        void* card = nullptr;
        void* camera = nullptr;
    };

    static void SetUpTestSuite() { devices = std::make_unique<Devices>(); }
    static void TearDownTestSuite() { devices.reset(); }

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(openBoth());
        std::filesystem::create_directories(m_folder);
        m_previousFolder = std::filesystem::current_path();
        std::filesystem::current_path(m_folder);
    }

    void TearDown() override
    {
        std::filesystem::current_path(m_previousFolder);
        std::filesystem::remove_all(m_folder);
    }

    /// A new card and camera in place of the old, with the same identities, found and opened as at the start.
    void replug()
    {
        devices.reset();
        devices = std::make_unique<Devices>();
        ASSERT_NO_FATAL_FAILURE(openBoth());
    }

    Sim::Camera& simCamera() { return devices->simCamera; }

    /// An address of the camera's network for a forced address: host `host`, or the next where the card's port has
    /// that one. The card takes an address of the camera's network at random, and a camera may not share it.
    std::string addressBesideTheCard(int host) const
    {
        const std::string wanted = "192.168.10." + std::to_string(host);
        return wanted != devices->simCard->portAddress() ? wanted : "192.168.10." + std::to_string(host + 1);
    }

    inline static std::unique_ptr<Devices> devices;
    Korva::GenICam::ICameraPtr cardDevice;
    Korva::GenICam::ICameraPtr cameraDevice;
    void* card = nullptr;
    void* camera = nullptr;

private:
    void openBoth()
    {
        ASSERT_TRUE(devices->cardDevice && devices->cameraDevice) << "no card, or no camera behind it";
        for (const auto& device : {devices->cardDevice, devices->cameraDevice}) {
            if (!device->isConnected()) {
                ASSERT_TRUE(device->connect(Korva::GenICam::ICamera::accessPermissionControl));
            }
        }
        auto& registry = Korva::GenICam::IQX_FGCommon::getInstance();
        ASSERT_EQ(registry.createFGDeviceHandle(&devices->card, devices->cardDevice), IQX_OK);
        ASSERT_EQ(registry.createDeviceHandle(&devices->camera, devices->cameraDevice), IQX_OK);
        ASSERT_EQ(registry.addHandleToKeyList(devices->card, devices->camera), IQX_OK);
        card = devices->card;
        camera = devices->camera;
        cardDevice = devices->cardDevice;
        cameraDevice = devices->cameraDevice;
    }

    const std::filesystem::path m_folder =
        std::filesystem::temp_directory_path() / ("fg-" + std::to_string(::getpid()));
    std::filesystem::path m_previousFolder;
};
