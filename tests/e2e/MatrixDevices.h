#pragma once

#include "qxsdk/genicam/System.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

/// The simulated devices of the matrix: one fixture per technology, each saying how its device is started, under which
/// key it is found, a feature of each type, how its frames look, and how it is taken away and given back.
namespace Matrix {

class Simulators;

enum class FeatureType { integer, floating, boolean, enumeration, string, command };

/// A feature that a front end writes and then reads back; `value` is the text of the value ("128", "2.5", "1", a
/// symbol, a text), and a command is executed.
struct Feature {
    FeatureType type;
    const char* name;
    const char* value;
};

/// One frame as a front end saw it.
struct FrameView {
    uint64_t blockId;
    const void* data;
    size_t size;
    uint32_t width;
    uint32_t height;
    uint32_t pixelFormat;
    uint32_t status;
};

/// A working folder of the process's own, where the library and the simulated devices keep their files (settings,
/// device logs): the cells of a parallel run are processes that would otherwise share one. The process works in the
/// folder that it left again once the folder is gone.
class OwnFolder {
public:
    OwnFolder();
    ~OwnFolder();
    OwnFolder(const OwnFolder&) = delete;
    OwnFolder& operator=(const OwnFolder&) = delete;

private:
    std::filesystem::path m_previous; ///< where the process worked before, and works again after
    std::filesystem::path m_path;
};

class Device {
public:
    virtual ~Device() = default;

    /// Plugs the device in where the library that the front end calls runs, when only that process sees it; a device
    /// of the network, a file or a terminal is there from the start.
    virtual void plugIn(Simulators&) {}

    /// The camera whose features are set, and the one that streams (a CoaXPress camera streams through its card).
    virtual std::string key() const = 0;
    virtual std::string streamKey() const { return key(); }

    virtual const std::vector<Feature>& features() const = 0;

    /// Whether the device sends images; why not, if it does not.
    virtual const char* noStream() const { return nullptr; }
    /// Whether the frame holds, byte for byte, what the device sent under its block id.
    virtual bool isExact(const FrameView& frame) const = 0;

    /// The command of the device that streams which makes it send a frame; none when it sends them by itself.
    virtual const char* trigger() const { return nullptr; }

    /// Why the device has no message channel; null when it has one, and sends one event on it.
    virtual const char* noMessageChannel() const = 0;
    virtual bool sendMessage() { return false; }
    /// Whether its events come on a GigE Vision message channel, in the records of that channel.
    virtual bool isGigEVisionChannel() const { return false; }
    /// Whether the channel is that of the device that streams: of a CameraLink card's port, for the camera behind it.
    virtual bool messagesOnStream() const { return false; }
    /// Whether its frames have the Width, Height and PixelFormat of the device that streams, not its own: a
    /// CameraLink card's port takes what it is set to take of the camera behind it.
    virtual bool framesOfStream() const { return false; }

    /// Why the library cannot notice that the device went; null when it can.
    virtual const char* noLoss() const { return nullptr; }
    /// How long the library may take to notice it.
    virtual std::chrono::seconds lossNoticedWithin() const { return std::chrono::seconds(20); }
    /// The device goes away and comes back; the library notices the first.
    virtual void takeAway() = 0;
    virtual void giveBack() = 0;
    /// The device is pulled out for good, as far as its kind can be: it goes from its bus, or its cable from the host.
    virtual void pullOut() { takeAway(); }

    /// Whether the main C interface brings the device back by itself (its camera type is GigE or USB3 Vision).
    virtual bool reconnectsByItself() const { return false; }

    /// The discovery of the exported classes that finds the device.
    virtual Korva::GenICam::CSystem::CameraList discover() const = 0;
    /// The technology bits of a discovery by mask that find it, as IQX_EnumDevices and the integrated cameras'
    /// discovery take them; none: no mask reaches it, only its own discovery above.
    virtual std::optional<uint32_t> iqxInterface() const { return std::nullopt; }
    /// The GENICAM_EInterfaceType and Java EInterfaceType (by name) that find it; none: those cannot.
    virtual std::optional<uint32_t> tablesInterface() const { return std::nullopt; }
    virtual std::string javaInterface() const { return {}; }
    /// The card kind of IQX_FG_EnumInterface behind which the device sits; none: it sits behind no card.
    virtual std::optional<uint32_t> cardKind() const { return std::nullopt; }

private:
    // Made before the members of the device itself, which may already keep files in it.
    OwnFolder m_folder;
};

/// The CameraLink card is two devices: its port, which every front end but the frame-grabber interface opens as a
/// camera of its own, and the serial camera behind the port, whose frames come through the port.
enum class Technology {
    gigeVision,
    genTL,
    cameraLinkSerial,
    coaXPress,
    pcie,
    gigeCard,
    cameraLinkCard,
    cameraLinkCardCamera,
    usb3Vision
};

/// A `loose` device leaves 0 what loose firmware, drivers and producers leave 0 in its frames' descriptions; a device
/// that sends no frames is the same either way.
std::unique_ptr<Device> start(Technology technology, bool loose = false);

} // namespace Matrix
