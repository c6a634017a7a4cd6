#pragma once

#include "sim/Picture.h"
#include "sim/Protocol.h"

#include <functional>
#include <string>

namespace Sim {

/// What a camera is when it is switched on. Name the members in this order.
struct CameraConfig {
    // Identity. The rig fills in what is empty.
    std::string address = {};
    std::string mask = {};
    std::string gateway = "0.0.0.0";
    uint64_t mac = 0;
    std::string vendor = "QXSDK";
    std::string model = "SimCam";
    std::string version = "1.0.0";
    std::string manufacturerInfo = "Simulated camera";
    std::string serialNumber = {};
    std::string userName = {};
    uint16_t controlPort = ControlPort; ///< any other makes it an extended device of type 1, which listens on both
    uint16_t messageSourcePort = 0;     ///< that its events leave from; 0: one that the kernel picks

    // The description file.
    /// Replaces Camera.xml. Every address that the camera does not know then reads as `blankMemory` says (0 without
    /// it) and keeps what is written, so the file of any real camera can be served.
    std::string description = {};
    std::function<uint8_t(uint32_t address)> blankMemory = {};
    std::string extraNodes = {};                 ///< XML added to Camera.xml; see Camera::define for their registers
    std::vector<std::string> extraFeatures = {}; ///< those of the extra nodes that the category "Extras" lists
    bool zipped = false;
    bool sequencer = false; ///< adds the features of Sequencer.xml

    // The stream.
    uint32_t width = 320;
    uint32_t height = 240;
    uint32_t pixelFormat = Pixel::Mono8;
    Picture picture = Picture::Pattern;
    uint32_t patternSeed = 0;                                 ///< tells the patterns of several cameras apart
    double frameRate = 50;                                    ///< 0: one frame right after the other
    uint64_t bitsPerSecond = 1'000'000'000;                   ///< of IP packets; 0: as fast as the machine can
    bool triggered = false;                                   ///< TriggerMode is On, with the source Software
    bool chunks = false;                                      ///< ChunkModeActive and every ChunkEnable are set
    uint16_t chunkPayloadType = PayloadType::ImageWithChunks; ///< or PayloadType::Chunks
    bool extendedIds = false;                                 ///< 64-bit block ids and 32-bit packet ids
    uint64_t firstBlockId = 1;                                ///< each time the stream channel is opened
    unsigned resendDepth = 64;                                ///< frames kept; older packets are "unavailable"
    uint16_t resendStatus = Status::PacketResend;             ///< of resent packets; many cameras leave it 0

    // Control.
    uint32_t heartbeatTimeout = 3000; ///< milliseconds; with 0 control never expires
    size_t logLimit = 20'000;         ///< the logs keep this many of the latest commands and writes
    /// The file that the camera asks its TFTP server for when told to upgrade. With none it waits, in the state
    /// Running, for a test to poke Reg::UpgradeProgress.
    std::string firmwareName = "firmware.bin";

    // Quirks of cameras in the field.
    bool readsFirstRegisterOnly = false;
    bool sendsTestPackets = true;
    bool hasMessageChannel = true;
    bool resends = true;
    /// Leaves 0 what loose firmware leaves 0: the trailer's height, its chunk payload size and layout id. Its last
    /// stream packet is as long as the others, filled up with zeros.
    bool loose = false;
};

/// The camera's own description file, Camera.xml.
std::string ownDescription();

/// A description with only Width, Height, PayloadSize, AcquisitionStart and AcquisitionStop.
std::string minimalDescription();

} // namespace Sim
