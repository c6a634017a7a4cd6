#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

/// The USB host as the USB3 Vision driver needs it: the devices present, with where they sit and what they are; and,
/// for an open device, its interfaces and its bulk endpoints. Any thread may make any call.
namespace Korva::Platform {

enum class UsbSpeed { unknown, low, full, high, super, superPlus };

/// "Low", "Full", "High" or "Super" (SuperSpeed Plus counts as "Super"); "" when unknown.
const char* usbSpeedText(UsbSpeed speed);

/// What a device on PCI says of itself.
struct PciNumbers {
    uint16_t vendor = 0;
    uint16_t device = 0;
    uint16_t subsystem = 0;
    uint8_t revision = 0;
};

struct UsbDeviceRecord {
    uint8_t bus = 0;
    uint8_t address = 0; ///< changes at every plug; never use it to find a device again
    /// The hub ports from the root hub down; with the bus, the same for the same socket across replugs.
    std::vector<uint8_t> portChain;
    UsbSpeed speed = UsbSpeed::unknown;
    std::vector<uint8_t> deviceDescriptor; ///< the 18 bytes as the device sent them
    std::vector<uint8_t> configuration;    ///< the active configuration descriptor with all that follows it
    std::vector<uint8_t> bos;              ///< the binary object store; empty without one
    /// Whether this process may open the device node; false when a udev rule is missing.
    bool mayOpen = false;
    std::string controllerName;              ///< the host controller that the bus belongs to, where the system says
    std::string controllerDescription;       ///< what the system calls that controller, such as "xHCI Host Controller"
    std::optional<PciNumbers> controllerPci; ///< nothing for a controller that is not on PCI
    /// The text of the device descriptor's serial number, where the system gives it without opening the device.
    std::string serialNumber;
    std::string manufacturer; ///< as serialNumber, for the manufacturer's string
    std::string product;      ///< as serialNumber, for the product's string
    /// Which file of those that the system keeps on the device could not be read, and why; empty when all could. The
    /// fields above are then not to be trusted, but for the place and the controller.
    std::string unreadable;
};

/// "bus-port.port.port", the device's place in the tree.
inline std::string usbPortPath(const UsbDeviceRecord& record)
{
    std::string path = std::to_string(record.bus) + "-";
    for (size_t index = 0; index < record.portChain.size(); ++index)
        path += (index ? "." : "") + std::to_string(record.portChain[index]);
    if (record.portChain.empty())
        path += "0";
    return path;
}

enum class UsbStatus {
    completed,
    timedOut,
    cancelled,
    stalled,
    noDevice, ///< the device is gone
    overflow, ///< it sent more than the buffer holds
    failed
};

const char* usbStatusText(UsbStatus status);

struct UsbCompletion {
    UsbStatus status;
    size_t length; ///< bytes moved, also when the status is not `completed`
};

enum class UsbSubmit {
    submitted,
    noMemory, ///< the kernel's limit on memory for USB transfers is reached
    noDevice,
    busy, ///< this transfer is still under way
    failed
};

/// A bulk transfer of an open device, to be submitted again and again. Its memory is the caller's, and the device
/// reads or writes it in place.
class UsbTransfer {
public:
    /// Runs on the host's event thread once per submission; it must not block, nor destroy its transfer.
    using Done = std::function<void(UsbCompletion)>;

    /// Cancels a submission under way and waits for its completion.
    virtual ~UsbTransfer() = default;

    /// `data` must stay valid until the completion. A zero time-out waits for ever.
    virtual UsbSubmit submit(std::span<uint8_t> data, std::chrono::milliseconds timeout) = 0;
    /// Asks for an early completion; it still comes, as `cancelled` or with what had arrived.
    virtual void cancel() = 0;
};

class UsbDevice {
public:
    /// Releases what it claimed, and closes the device.
    virtual ~UsbDevice() = default;

    /// False when another program holds the interface.
    virtual bool claimInterface(uint8_t number) = 0;
    virtual void releaseInterface(uint8_t number) = 0;
    virtual bool clearHalt(uint8_t endpoint) = 0;
    /// Resets the port; the device may then come back as another one.
    virtual bool reset() = 0;

    /// A string descriptor as the device sent it (UTF-16); nothing when it gives none.
    virtual std::optional<std::vector<uint8_t>> stringDescriptor(uint8_t index, uint16_t language) = 0;

    /// A transfer on the endpoint; its direction is the endpoint's bit 7.
    virtual std::unique_ptr<UsbTransfer> newTransfer(uint8_t endpoint, UsbTransfer::Done done) = 0;

    /// `count` transfers on the endpoint, each of which tells `done` its index; empty when one cannot be made.
    std::vector<std::unique_ptr<UsbTransfer>> newTransfers(uint8_t endpoint, size_t count,
                                                           const std::function<void(size_t, UsbCompletion)>& done);

    /// A transfer that blocks until it completes or the time-out passes.
    UsbCompletion transfer(uint8_t endpoint, std::span<uint8_t> data, std::chrono::milliseconds timeout);
};

enum class UsbOpenFailure { none, absent, noPermission, busy, failed };

class UsbHost {
public:
    /// Runs on a thread of the host with the port path of a device that arrived or left. It must not block.
    using Watcher = std::function<void(const std::string& portPath, bool arrived)>;

    virtual ~UsbHost() = default;

    /// Empty, at once, on a machine without USB.
    virtual std::vector<UsbDeviceRecord> list() = 0;
    /// Opens the device at that place in the tree. Null, and why, when it cannot.
    virtual std::unique_ptr<UsbDevice> open(const std::string& portPath, UsbOpenFailure& failure) = 0;
    /// Replaces the watcher; null stops watching.
    virtual void watch(Watcher watcher) = 0;
    /// The version of what carries the transfers; nothing when there is nothing.
    virtual std::optional<std::string> version() { return std::nullopt; }
};

/// The host that is installed, else the system's own through libusb. Never null.
std::shared_ptr<UsbHost> usbHost();

/// Puts a host in place of the system's, or with null takes it out again.
void installUsbHost(std::shared_ptr<UsbHost> host);

} // namespace Korva::Platform
