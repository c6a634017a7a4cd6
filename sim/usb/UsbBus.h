#pragma once

#include "sim/Bytes.h"
#include "src/platform/UsbHost.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace Sim {

/// Sets the bus and the port chain of `record` from a port path such as "2-3.1".
void placeOf(const std::string& portPath, Korva::Platform::UsbDeviceRecord& record);

/// The device side of a simulated USB device: its descriptors, and what it does with the bytes that it is sent.
class UsbFunction {
public:
    virtual ~UsbFunction() = default;

    virtual Korva::Platform::UsbDeviceRecord describe() const = 0;
    /// The host wrote a transfer to an OUT endpoint. Runs on the bus's thread; it may send() answers.
    virtual void received(uint8_t endpoint, ByteView data) = 0;
    /// String descriptor `index`, UTF-16 as a device sends it; empty when there is none.
    virtual Bytes stringDescriptor(uint8_t /*index*/) const { return {}; }
    /// A transfer was taken from an IN endpoint (for a camera that waits for room before it sends more).
    virtual void taken(uint8_t /*endpoint*/) {}
};

/// What the bus may be told to do wrong, per endpoint.
struct UsbFaults {
    bool stallNext = false;         ///< the next transfer on the endpoint stalls, and the endpoint stays halted
    bool refuseSubmissions = false; ///< as when the kernel's memory for transfers is used up
    bool failTransfers = false;     ///< every transfer ends in an error, as over a link that keeps failing
};

/// A simulated host controller with the devices plugged into it, installable as the library's USB host. Transfers
/// complete on the bus's own thread, as those of a real host complete on its event thread.
class UsbBus : public Korva::Platform::UsbHost, public std::enable_shared_from_this<UsbBus> {
public:
    UsbBus();
    ~UsbBus() override;

    /// Plugs a device in at a port path such as "2-1.3"; it replaces what was there.
    void plug(const std::string& portPath, std::shared_ptr<UsbFunction> function);
    /// Pulls it out: its transfers complete with noDevice, and its open handles fail from now on.
    void unplug(const std::string& portPath);

    /// The device writes one transfer to an IN endpoint. It ends with a short packet, so a host transfer that asks for
    /// more gets only this. Answers false, dropping nothing, while more than `backlog` transfers wait there.
    bool send(const std::string& portPath, uint8_t endpoint, Bytes data, size_t backlog = SIZE_MAX);
    size_t waiting(const std::string& portPath, uint8_t endpoint);

    void setFaults(const std::string& portPath, uint8_t endpoint, UsbFaults faults);
    /// Refuses a submission that would take the bytes of all transfers in flight, on every device, above `bytes`, as
    /// the kernel does at its usbfs_memory_mb.
    void limitMemory(size_t bytes);
    /// The most bytes that were in flight at once.
    size_t peakInFlight() const;
    /// Submissions that were refused, on all endpoints.
    size_t refusals() const;
    /// Transfers that ended in an error of `failTransfers`.
    size_t failures() const;
    /// Whether the endpoint is halted, as after a stall until a clear.
    bool halted(const std::string& portPath, uint8_t endpoint);
    /// Called with each transfer as it completes (for a capture).
    using Tap = std::function<void(const std::string& portPath, uint8_t endpoint, ByteView data,
                                   Korva::Platform::UsbStatus status)>;
    void tap(Tap tap);

    std::vector<Korva::Platform::UsbDeviceRecord> list() override;
    std::unique_ptr<Korva::Platform::UsbDevice> open(const std::string& portPath,
                                                     Korva::Platform::UsbOpenFailure& failure) override;
    void watch(Watcher watcher) override;
    std::optional<std::string> version() override { return "simulated"; }

    // For the handles and transfers.
    struct Transfer;
    Korva::Platform::UsbSubmit submit(const std::shared_ptr<Transfer>& transfer);
    void cancel(const std::shared_ptr<Transfer>& transfer);
    bool clearHalt(const std::string& portPath, uint64_t plugging, uint8_t endpoint);
    bool present(const std::string& portPath, uint64_t plugging);
    /// False while another handle holds the interface.
    bool claim(const std::string& portPath, uint64_t plugging, uint8_t interface, const void* owner);
    void release(const std::string& portPath, const void* owner, std::optional<uint8_t> interface = std::nullopt);
    std::shared_ptr<UsbFunction> function(const std::string& portPath, uint64_t plugging);
    void waitIdle(const std::shared_ptr<Transfer>& transfer);

private:
    struct Endpoint {
        std::deque<Bytes> data; ///< IN: what the device has sent
        size_t offset = 0;      ///< into the first of `data`
        std::deque<std::shared_ptr<Transfer>> pending;
        UsbFaults faults;
        bool halted = false;
    };
    struct Slot {
        std::shared_ptr<UsbFunction> function;
        uint64_t plugging = 0; ///< counts the plugs, so that a handle of an earlier one fails
        std::map<uint8_t, Endpoint> endpoints;
        std::map<uint8_t, const void*> claims;
    };

    void run(std::stop_token stop);
    void complete(std::unique_lock<std::mutex>& lock, const std::shared_ptr<Transfer>& transfer,
                  Korva::Platform::UsbStatus status, size_t length);
    bool serveOne(std::unique_lock<std::mutex>& lock);

    /// Under the lock: wakes the bus and whoever waits for a transfer.
    void changed()
    {
        ++m_generation;
        m_changed.notify_all();
    }

    mutable std::mutex m_mutex;
    std::condition_variable_any m_changed;
    uint64_t m_generation = 0;
    std::map<std::string, Slot> m_slots;
    uint64_t m_pluggings = 0;
    size_t m_refusals = 0;
    size_t m_failures = 0;
    size_t m_memoryLimit = SIZE_MAX;
    size_t m_inFlight = 0; ///< bytes
    size_t m_peakInFlight = 0;
    Watcher m_watcher;
    Tap m_tap;
    std::deque<std::pair<std::string, bool>> m_notices;
    std::jthread m_thread;
};

} // namespace Sim
