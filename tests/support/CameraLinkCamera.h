#pragma once

#include "support/Environment.h"

#include <string>

/// The simulated serial camera's description, with what a CameraLink card follows and what a grab needs: the pixel
/// format (with a Bayer format for a colour camera), the tap geometry and the acquisition commands.
inline std::string cameraLinkCameraDescription(bool colour)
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

/// The registers of those features; the camera must hold them before they can be written.
inline constexpr uint64_t CameraLinkPixelFormatAddress = 0x30010;
inline constexpr uint64_t CameraLinkTapGeometryAddress = 0x30014;
inline constexpr uint64_t CameraLinkAcquisitionAddress = 0x30018;
