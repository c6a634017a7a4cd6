#pragma once

#include "platform/Driver.h"
#include "qxsdk/iqx_fg.h"
#include "sim/SerialCamera.h"
#include "sim/clcard/ClCard.h"
#include "support/Environment.h"
#include "transport/common/ClserProxy.h"

#include <cstdlib>
#include <filesystem>
#include <memory>

/// A CameraLink card with one port, and a serial camera behind it on the port's serial line (COM3), whose description
/// has what the card follows: the geometry, the pixel format and the tap geometry.
struct CameraLinkRig {
    static constexpr uint32_t CardWidth = 96;
    static constexpr uint32_t CardHeight = 10;
    static constexpr uint64_t PixelFormatAddress = 0x30010;
    static constexpr uint64_t TapGeometryAddress = 0x30014;
    static constexpr uint64_t AcquisitionAddress = 0x30018;

    explicit CameraLinkRig(bool colour = false)
        : card(std::make_shared<Sim::ClCard>(Sim::ClCardConfig{
              .cameras = {{.serialNumber = "CLB0042", .width = CardWidth, .height = CardHeight}, {}, {}, {}}})),
          camera(Sim::SerialCameraConfig{.serialNumber = "CAM0042", .description = description(colour)})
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

    static std::string description(bool colour)
    {
        std::string xml = readFile(sourcePath("sim/SerialCamera.xml"));
        const std::string features = std::string(R"(
  <Enumeration Name="PixelFormat" NameSpace="Standard">
    <EnumEntry Name="Mono8"><Value>0x01080001</Value></EnumEntry>
    <EnumEntry Name="Mono16"><Value>0x01100007</Value></EnumEntry>)") +
                                     (colour ? R"(
    <EnumEntry Name="BayerRG8"><Value>0x01080009</Value></EnumEntry>)"
                                             : "") +
                                     R"(
    <pValue>PixelFormatReg</pValue>
  </Enumeration>
  <IntReg Name="PixelFormatReg">
    <Address>0x30010</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort>
    <Cachable>NoCache</Cachable><Sign>Unsigned</Sign><Endianess>BigEndian</Endianess>
  </IntReg>
  <Enumeration Name="DeviceTapGeometry" NameSpace="Standard">
    <EnumEntry Name="Geometry_1X"><Value>0</Value></EnumEntry>
    <EnumEntry Name="Geometry_1X2"><Value>1</Value></EnumEntry>
    <pValue>TapGeometryReg</pValue>
  </Enumeration>
  <IntReg Name="TapGeometryReg">
    <Address>0x30014</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort>
    <Cachable>NoCache</Cachable><Sign>Unsigned</Sign><Endianess>BigEndian</Endianess>
  </IntReg>
  <Command Name="AcquisitionStart" NameSpace="Standard">
    <pValue>AcquisitionReg</pValue><CommandValue>1</CommandValue>
  </Command>
  <Command Name="AcquisitionStop" NameSpace="Standard">
    <pValue>AcquisitionReg</pValue><CommandValue>0</CommandValue>
  </Command>
  <IntReg Name="AcquisitionReg">
    <Address>0x30018</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort>
    <Cachable>NoCache</Cachable><Sign>Unsigned</Sign><Endianess>BigEndian</Endianess>
  </IntReg>
  <Port Name="Device")";
        xml.replace(xml.find("\n  <Port Name=\"Device\""), std::string("\n  <Port Name=\"Device\"").size(), features);
        return xml;
    }

    std::shared_ptr<Sim::ClCard> card;
    Sim::SerialCamera camera;
};
