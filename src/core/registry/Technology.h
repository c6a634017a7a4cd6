#pragma once

#include <cstdint>
#include <span>

namespace Korva::GenICam {

enum class Role {
    Camera,      ///< a camera that the host reaches by itself
    CaptureCard, ///< one port of a capture card
    CardCamera,  ///< a camera behind a capture card
};

/// The class of a technology's interface records.
enum class InterfaceClass { None, GigE, Usb, CL, PCIe, GenTL, CXP };

/// How a discovery recognises an interface that the last one listed.
enum class InterfaceIdentity {
    Values,                ///< by the values of its record
    ValuesButBoardChoices, ///< the same, except for the board type and topology, which the application writes into it
    Adapter,               ///< by MAC and IP address, provided that nothing else changed
};

/// The layout of the chunks in a frame. A technology with chunks also delivers events to the node map.
enum class ChunkLayout { None, GigEVision, Usb3Vision };

/// Where the size of a frame comes from.
enum class PayloadSource {
    Feature,    ///< the feature "PayloadSize"
    Stream,     ///< the stream, which implements IPayloadSizeSource
    ImageSize,  ///< width, height and pixel format
    Usb3Vision, ///< the feature, or in sequence mode the sensor's size; the stream is told of the chunks
    None,
};

/// Whose acquisition counters the log shows after a grab.
enum class CounterSet { None, Camera, CameraLinkCard, CoaXPressCard, GigECardCamera };

/// The sequencers that a camera may have, by the feature that starts them.
enum class SequencerFamily { None, Fpga, FpgaOrSequenceMode, SequencerMode };

/// All that the core does differently for one technology number.
struct Technology {
    uint32_t number = 0;
    const char* name = "Local"; ///< the class id under which the stack registers its factories
    Role role = Role::Camera;

    // The camera key is: prefix, vendor, ":", serial number, and ":" with the value of the suffix entry, if any.
    const char* keyPrefix = "";
    const char* keySuffixEntry = nullptr;

    // Discovery
    InterfaceClass interfaceClass = InterfaceClass::None;
    InterfaceIdentity interfaceIdentity = InterfaceIdentity::Values;
    bool discoveredByDefault = false; ///< a mask of 0 includes it
    bool readsUserIdLive = false;     ///< while open, "DeviceUserID" holds over the name that discovery reports

    // Camera
    bool connectsWithPermission = false;
    uint32_t registerSize = 8; ///< the most bytes that one register access moves
    bool hasStream = true;
    const char* portName = "Device"; ///< the port node of the description that the device serves
    ChunkLayout chunkLayout = ChunkLayout::None;
    SequencerFamily sequencers = SequencerFamily::None;

    // Acquisition
    PayloadSource payloadSource = PayloadSource::Feature;
    CounterSet counters = CounterSet::None;
    uint32_t minBufferCount = 0;
    bool hasImageFormat = true; ///< the device has "Width", "Height" and "PixelFormat"
    bool readsScanType = false;
    bool canScalePixels = false;
    bool streamsThroughCard = false; ///< a camera with a stream of its own, for which its card is locked too
    bool streamsForCamera = false;   ///< a card that carries the stream of the camera behind it
    /// A frame may leave out its width, height or pixel format, which the stack then takes from the camera as the grab
    /// started: a grab holds them on each device that takes part.
    bool framesTakeCameraGeometry = false;
    bool sendsAcquisitionCommands = true;
    bool canCompress = false;

    /// What the log calls it.
    struct Labels {
        const char* interface = "";    ///< "Here is no %s interface"
        const char* record = "";       ///< "Add %s interface info failed"
        const char* heading = "";      ///< in the listing of the registry
        const char* card = "";         ///< "Add %s capture card and camera key map"
        const char* stream = "stream"; ///< "%s is null"
    } labels = {};

    constexpr uint32_t bit() const { return 1u << number; }
    constexpr bool isBehindGigECard() const
    {
        return role == Role::CardCamera && interfaceClass == InterfaceClass::GigE;
    }
};

/// The row of a number; that of "Local", which has neither stack nor devices, for a number that is not known.
const Technology& technology(uint32_t number);

/// Every technology but "Local", by ascending number.
std::span<const Technology> technologies();

inline const char* getInterfaceTypeName(uint32_t number)
{
    return technology(number).name;
}

} // namespace Korva::GenICam
