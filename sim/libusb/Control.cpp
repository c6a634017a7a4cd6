// The control calls of the simulated libusb: cameras in and out of its bus, and their faults.

#include "sim/libusb/SimLibusb.h"
#include "sim/libusb/SimulatedHost.h"
#include "sim/usb/U3vCamera.h"

#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <utility>

namespace Sim {

// The shared pointer lives on the heap and is never freed, so the bus stays usable while other
// static objects are destroyed at exit. Each call hands out another reference to the same bus.
std::shared_ptr<UsbBus> simulatedBus()
{
    static const std::shared_ptr<UsbBus>& bus = *new std::shared_ptr<UsbBus>(std::make_shared<UsbBus>());
    return bus;
}

// Read by libusb_has_capability and when a callback is registered. Switching it off refuses later
// registrations but removes none already made.
std::atomic<bool>& hotplugSupported()
{
    static std::atomic<bool> supported = true;
    return supported;
}

namespace {

struct Plugged {
    std::shared_ptr<U3vCamera> camera;
    bool in = false;
};

std::mutex& camerasMutex()
{
    static std::mutex& mutex = *new std::mutex;
    return mutex;
}

/// By port path; a camera pulled out stays, to be plugged back in.
std::map<std::string, Plugged>& cameras()
{
    static auto& all = *new std::map<std::string, Plugged>;
    return all;
}

// Gives null for a null path, an unknown one, or a camera that is pulled out. The returned pointer
// shares ownership, so the camera stays alive after the lock is gone even if another thread
// replaces it.
std::shared_ptr<U3vCamera> cameraAt(const char* portPath)
{
    const std::lock_guard lock(camerasMutex());
    const auto found = portPath ? cameras().find(portPath) : cameras().end();
    return found == cameras().end() || !found->second.in ? nullptr : found->second.camera;
}

// A null or zero field leaves the default in `config`: a width of 0 keeps the configured width, it
// does not ask for an empty image. False means that the description file could not be used.
bool configOf(const QxSimUsbCamera& camera, U3vCameraConfig& config)
{
    if (camera.serialNumber)
        config.serialNumber = camera.serialNumber;
    if (camera.model)
        config.model = camera.model;
    if (camera.width)
        config.width = camera.width;
    if (camera.height)
        config.height = camera.height;
    if (camera.frameIntervalUs)
        config.frameInterval = std::chrono::microseconds(camera.frameIntervalUs);
    config.mayOpen = !camera.locked;
    config.loose = camera.loose != 0;
    if (camera.descriptionFile) {
        std::ifstream file(camera.descriptionFile, std::ios::binary);
        config.description.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        // A file that could not be opened has its fail bit set but not its end bit, and is refused
        // here. One that opens but holds nothing is caught by the next check.
        if (!file.good() && !file.eof())
            return false;
        if (config.description.empty())
            return false;
    }
    return true;
}

void plugAt(const std::string& portPath, U3vCameraConfig config)
{
    auto made = std::make_shared<U3vCamera>(*simulatedBus(), portPath, std::move(config));
    // Declared outside the locked block so that the old camera is released only at the end of the
    // function, after the mutex is free and the bus has its successor.
    std::shared_ptr<U3vCamera> replaced;
    {
        const std::lock_guard lock(camerasMutex());
        Plugged& plugged = cameras()[portPath];
        replaced = std::exchange(plugged.camera, made);
        plugged.in = true;
    }
    // The bus is called without camerasMutex, so whatever it sets off may look a camera up again.
    simulatedBus()->plug(portPath, made);
}

/// "bus-port.port...", each a number from 1 to 255.
bool isPortPath(const std::string& portPath)
{
    // The alternatives cover 1-99, 100-199, 200-249 and 250-255, so 0, 256 and a leading zero as
    // in "01" are refused.
    static const std::string number = "([1-9][0-9]?|1[0-9][0-9]|2[0-4][0-9]|25[0-5])";
    static const std::regex form(number + "-" + number + "(\\." + number + ")*");
    return std::regex_match(portPath, form);
}

/// The next port of the same hub: "2-3.2" after "2-3.1".
std::string nextPort(const std::string& portPath)
{
    // For "2-3.1" the last separator is at 3, so `cut` is 4 and "2-3." is joined to 1 + 1. For
    // "2-3" the result is "2-4". The path must already have passed isPortPath, or stoi may throw.
    const auto cut = portPath.find_last_of(".-") + 1;
    return portPath.substr(0, cut) + std::to_string(std::stoi(portPath.substr(cut)) + 1);
}

int plug(const char* portPath, const QxSimUsbCamera* camera)
{
    U3vCameraConfig config;
    if (!portPath || !isPortPath(portPath) || (camera && !configOf(*camera, config)))
        return -1;
    if (!camera || !camera->twoCables) {
        plugAt(portPath, std::move(config));
        return 0;
    }
    // Copied before the suffixes are added, so both halves share the serial number, the image size
    // and everything else but the model, product id and second cable.
    U3vCameraConfig auxiliary = config;
    auxiliary.model += "#Aux";
    auxiliary.productId = config.productId + 1;
    config.model += "#Master";
    config.secondCable = nextPort(portPath);
    // "1-255" would need "1-256", which does not exist. This is checked before either half is
    // plugged, so a refusal leaves the bus as it was.
    if (!isPortPath(config.secondCable))
        return -1;
    // The auxiliary half goes in first, so that the path named in `secondCable` is already on the
    // bus when the master appears.
    plugAt(config.secondCable, std::move(auxiliary));
    plugAt(portPath, std::move(config));
    return 0;
}

} // namespace
} // namespace Sim

using namespace Sim;

extern "C" {

int qxsim_usb_plug(const char* portPath, const QxSimUsbCamera* camera)
{
    // No exception may cross into C callers, so a failed allocation or the like becomes -1 too.
    try {
        return plug(portPath, camera);
    } catch (...) {
        return -1;
    }
}

int qxsim_usb_unplug(const char* portPath)
{
    if (!cameraAt(portPath))
        return -1;
    simulatedBus()->unplug(portPath);
    const std::lock_guard lock(camerasMutex());
    // Only the mark changes. The entry keeps its camera, which is what qxsim_usb_replug needs.
    cameras()[portPath].in = false;
    return 0;
}

int qxsim_usb_replug(const char* portPath)
{
    std::shared_ptr<U3vCamera> camera;
    {
        const std::lock_guard lock(camerasMutex());
        const auto found = portPath ? cameras().find(portPath) : cameras().end();
        if (found == cameras().end() || found->second.in)
            return -1;
        // Marked under the same lock as the check, so of two threads that replug one path only one
        // goes on to the bus. It is the same camera object that returns, not a new one.
        found->second.in = true;
        camera = found->second.camera;
    }
    simulatedBus()->plug(portPath, camera);
    return 0;
}

void qxsim_usb_unplug_all(void)
{
    std::map<std::string, Plugged> all;
    {
        const std::lock_guard lock(camerasMutex());
        // Emptying the map also forgets the cameras that were already pulled out, so none can be
        // replugged afterwards. `all` keeps them alive until they have left the bus.
        all.swap(cameras());
    }
    for (const auto& [portPath, plugged] : all)
        if (plugged.in)
            simulatedBus()->unplug(portPath);
}

void qxsim_usb_hotplug(int supported)
{
    Sim::hotplugSupported() = supported != 0;
}

int qxsim_usb_stream_faults(const char* portPath, unsigned faults)
{
    const auto camera = cameraAt(portPath);
    if (!camera)
        return -1;
    // All four faults are passed each time: a bit left out is passed as false, and 0 asks for
    // none.
    camera->setStreamFaults({.shortFrame = (faults & QXSIM_USB_SHORT_FRAME) != 0,
                             .junkFirst = (faults & QXSIM_USB_JUNK_FIRST) != 0,
                             .chunks = (faults & QXSIM_USB_CHUNKS) != 0,
                             .noTrailer = (faults & QXSIM_USB_NO_TRAILER) != 0});
    return 0;
}

int qxsim_usb_endpoint_faults(const char* portPath, uint8_t endpoint, unsigned faults)
{
    if (!cameraAt(portPath))
        return -1;
    // These faults are given to the bus by path and endpoint, whereas the stream faults go to the
    // camera itself.
    simulatedBus()->setFaults(portPath, endpoint,
                              {.stallNext = (faults & QXSIM_USB_STALL_NEXT) != 0,
                               .refuseSubmissions = (faults & QXSIM_USB_REFUSE) != 0,
                               .failTransfers = (faults & QXSIM_USB_FAIL) != 0});
    return 0;
}

int qxsim_usb_read_register(const char* portPath, uint64_t address, uint32_t* value)
{
    const auto camera = cameraAt(portPath);
    if (!camera || !value)
        return -1;
    *value = camera->readRegister(address);
    return 0;
}

int qxsim_usb_send_event(const char* portPath, uint16_t eventId, const void* data, size_t size)
{
    const auto camera = cameraAt(portPath);
    // Null data is accepted only with a size of 0, for an event without a payload.
    if (!camera || (size && !data))
        return -1;
    return camera->sendEvent(eventId, ByteView(static_cast<const uint8_t*>(data), size)) ? 0 : -1;
}

uint64_t qxsim_usb_frames_sent(const char* portPath)
{
    const auto camera = cameraAt(portPath);
    // 0 stands both for a camera that has sent nothing and for a path with no camera.
    return camera ? camera->framesSent() : 0;
}

} // extern "C"
