#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

/// The interface between a driver client and its driver. Drivers run in the process, since the blocks that clients
/// share with them carry pointers. Any thread may make any call at any time.
namespace Korva::Platform {

enum class DriverFamily {
    gigeFilter,
    gigeCard, ///< the PCIe GigE capture card
    usb3Vision,
    pcie,   ///< PCIe cameras
    clCard, ///< the CameraLink capture card
};
inline constexpr size_t driverFamilyCount = 5;

enum class RequestResult {
    done,
    refused, ///< not a request that the device takes in its present state
    failed,  ///< taken, but it could not be carried out
    timedOut ///< nothing was consumed: the request may simply be made again
};

/// An open device. Destroying it closes it; it then touches no memory that was shared with it.
class Device {
public:
    static constexpr std::chrono::milliseconds noTimeout{UINT32_MAX};

    virtual ~Device() = default;

    /// Blocks until the request is answered. What the code means, and what is in the buffers, is the family's affair.
    virtual RequestResult request(uint32_t code, std::span<const uint8_t> in, std::span<uint8_t> out,
                                  std::chrono::milliseconds timeout) = 0;

    /// Keeps the memory that the device lends out (the buffers that its requests handed over and that have not come
    /// back) readable after the device is closed, for as long as the keeper lives. The keeper keeps the device neither
    /// open nor alive. Null for a device that lends no memory of its own, or keeps none past its close.
    virtual std::shared_ptr<const void> lentMemory() = 0;
};

class Driver {
public:
    /// Receives the family's notification records on a thread of the driver. It must not block or call the driver.
    using Listener = std::function<void(std::span<const uint8_t> record)>;

    virtual ~Driver() = default;

    /// The names of the devices that are present.
    virtual std::vector<std::string> list() = 0;
    /// Null when the device is absent or cannot be opened.
    virtual std::unique_ptr<Device> open(const std::string& name) = 0;
    /// Replaces the listener.
    virtual void listen(Listener listener) = 0;
    /// Nothing when the driver is not installed.
    virtual std::optional<std::string> version() = 0;
};

/// The driver installed for the family, else `builtIn`, else one that lists and opens nothing. Never null.
std::shared_ptr<Driver> driverOf(DriverFamily family, std::shared_ptr<Driver> builtIn = nullptr);

/// Puts a driver in place of the family's own, or with null takes it out again. Devices that are open keep theirs.
void installDriver(DriverFamily family, std::shared_ptr<Driver> driver);

/// A number for an open device: never 0, and never given twice.
uint32_t newDriverHandle();

} // namespace Korva::Platform
