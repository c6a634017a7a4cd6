#pragma once

#include "platform/Driver.h"
#include "qxsdk/iqx_fg.h"
#include "sim/SerialCamera.h"
#include "sim/clcard/ClCard.h"
#include "support/CameraLinkCamera.h"
#include "support/Environment.h"
#include "transport/common/ClserProxy.h"

#include <cstdlib>
#include <filesystem>
#include <memory>

/// A CameraLink card with four ports, and a serial camera behind it on the port's serial line (COM3), whose description
/// has what the card follows: the geometry, the pixel format and the tap geometry.
struct CameraLinkRig {
    static constexpr uint32_t CardWidth = 96;
    static constexpr uint32_t CardHeight = 10;
    static constexpr uint64_t PixelFormatAddress = CameraLinkPixelFormatAddress;
    static constexpr uint64_t TapGeometryAddress = CameraLinkTapGeometryAddress;
    static constexpr uint64_t AcquisitionAddress = CameraLinkAcquisitionAddress;

    /// `number` ends the serial numbers of the card and the camera; devices of new numbers are new to the library.
    explicit CameraLinkRig(bool colour = false, const std::string& number = "0042")
        : card(std::make_shared<Sim::ClCard>(Sim::ClCardConfig{
              .cameras = {{.serialNumber = "CLB" + number, .width = CardWidth, .height = CardHeight}, {}, {}, {}}})),
          camera(Sim::SerialCameraConfig{.serialNumber = "CAM" + number,
                                         .description = cameraLinkCameraDescription(colour)})
    {
        camera.setU32(PixelFormatAddress, 0x01080001); // Mono8
        camera.setU32(TapGeometryAddress, 0);
        camera.setU32(AcquisitionAddress, 0);
        Korva::Platform::installDriver(Korva::Platform::DriverFamily::clCard, Sim::makeClCardDriver({card}));
        const std::string path = std::filesystem::absolute("settings.conf");
        writeFile(path,
                  "[Software/BQX/CameraLink/clserVsp/Ports]\nQX Virtual Serial (COM3) = " + camera.devicePath() + "\n");
        ::setenv("QXSDK_SETTINGS", path.c_str(), 1);
        Korva::KRGenTL::ClserProxy::setLibraryFolder(buildPath("lib"));
    }

    ~CameraLinkRig() { Korva::Platform::installDriver(Korva::Platform::DriverFamily::clCard, nullptr); }

    std::shared_ptr<Sim::ClCard> card;
    Sim::SerialCamera camera;
};
