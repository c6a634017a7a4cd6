#include "platform/Files.h"
#include "platform/Thread.h"
#include "platform/UsbHost.h"

#include <libusb.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>

namespace Korva::Platform {
namespace {

constexpr int maximumPortDepth = 7;
/// How often the device list is looked at where libusb cannot tell of arrivals and removals.
constexpr auto plugPollPeriod = std::chrono::seconds(1);
constexpr size_t deviceDescriptorSize = 18;
constexpr size_t configurationHeaderSize = 9;

UsbSpeed speedOf(int speed)
{
    switch (speed) {
    case LIBUSB_SPEED_LOW: return UsbSpeed::low;
    case LIBUSB_SPEED_FULL: return UsbSpeed::full;
    case LIBUSB_SPEED_HIGH: return UsbSpeed::high;
    case LIBUSB_SPEED_SUPER: return UsbSpeed::super;
    case LIBUSB_SPEED_SUPER_PLUS: return UsbSpeed::superPlus;
    default: return UsbSpeed::unknown;
    }
}

UsbStatus statusOf(libusb_transfer_status status)
{
    switch (status) {
    case LIBUSB_TRANSFER_COMPLETED: return UsbStatus::completed;
    case LIBUSB_TRANSFER_TIMED_OUT: return UsbStatus::timedOut;
    case LIBUSB_TRANSFER_CANCELLED: return UsbStatus::cancelled;
    case LIBUSB_TRANSFER_STALL: return UsbStatus::stalled;
    case LIBUSB_TRANSFER_NO_DEVICE: return UsbStatus::noDevice;
    case LIBUSB_TRANSFER_OVERFLOW: return UsbStatus::overflow;
    default: return UsbStatus::failed;
    }
}

UsbSubmit submitResultOf(int error)
{
    switch (error) {
    case LIBUSB_SUCCESS: return UsbSubmit::submitted;
    case LIBUSB_ERROR_NO_MEM: return UsbSubmit::noMemory;
    case LIBUSB_ERROR_NO_DEVICE: return UsbSubmit::noDevice;
    case LIBUSB_ERROR_BUSY: return UsbSubmit::busy;
    default: return UsbSubmit::failed;
    }
}

std::vector<uint8_t> portChainOf(libusb_device* device)
{
    uint8_t ports[maximumPortDepth];
    const int count = libusb_get_port_numbers(device, ports, maximumPortDepth);
    return count > 0 ? std::vector<uint8_t>(ports, ports + count) : std::vector<uint8_t>{};
}

/// A file of the kernel's device tree: under /sys, or under the folder that SYSFS_PATH names, as the tools of udev
/// take it, for a host whose tree is mounted elsewhere. `path` starts with "/bus/".
std::string sysfsPath(const std::string& path)
{
    const char* root = std::getenv("SYSFS_PATH");
    return (root != nullptr && *root != '\0' ? std::string(root) : std::string("/sys")) + path;
}

/// The most that a text file of sysfs holds: one page.
constexpr size_t textFileLimit = 4096;
/// The most that the kernel gives of a device's "descriptors": its device descriptor and one whole configuration.
constexpr size_t descriptorsLimit = deviceDescriptorSize + 0xFFFF;

std::string firstLine(const std::vector<uint8_t>& bytes)
{
    const auto end = std::find(bytes.begin(), bytes.end(), uint8_t{'\n'});
    return std::string(bytes.begin(), end);
}

/// A file of the device's folder; nothing when it is not there. One that is there and cannot be read leaves the
/// first such file, and why, in the record.
std::optional<std::vector<uint8_t>> deviceFile(UsbDeviceRecord& record, const std::string& path, size_t limit)
{
    SmallFile file = readSmallFile(path, limit);
    if (!file.failure.empty() && record.unreadable.empty())
        record.unreadable = path + ": " + file.failure;
    return file.read() ? std::optional(std::move(file.bytes)) : std::nullopt;
}

/// The first line of a text file of the device's folder; "" when it is not there.
std::string deviceLine(UsbDeviceRecord& record, const std::string& path)
{
    return firstLine(deviceFile(record, path, textFileLimit).value_or(std::vector<uint8_t>{}));
}

/// The first line of a text file that tells of more than the device, such as of its controller; "" without it.
std::string fileLine(const std::string& path)
{
    const SmallFile file = readSmallFile(path, textFileLimit);
    return file.read() ? firstLine(file.bytes) : std::string();
}

enum class SysfsRead {
    absent,  ///< sysfs has no such device at that place (no sysfs, or another device there since)
    read,    ///< the descriptors and texts are the kernel's
    refused, ///< a file there could not be read: see the record's `unreadable`
};

/// The kernel keeps the descriptors as the device sent them: the device descriptor, then each configuration whole.
SysfsRead readSysfsDescriptors(UsbDeviceRecord& record)
{
    const std::string folder = sysfsPath("/bus/usb/devices/" + usbPortPath(record)) + "/";
    const auto outcome = [&](SysfsRead otherwise) {
        return record.unreadable.empty() ? otherwise : SysfsRead::refused;
    };
    if (deviceLine(record, folder + "busnum") != std::to_string(record.bus) ||
        deviceLine(record, folder + "devnum") != std::to_string(record.address))
        return outcome(SysfsRead::absent);
    const std::vector<uint8_t> all =
        deviceFile(record, folder + "descriptors", descriptorsLimit).value_or(std::vector<uint8_t>{});
    if (all.size() < deviceDescriptorSize)
        return outcome(SysfsRead::absent);
    record.deviceDescriptor.assign(all.begin(), all.begin() + deviceDescriptorSize);
    record.serialNumber = deviceLine(record, folder + "serial");
    record.manufacturer = deviceLine(record, folder + "manufacturer");
    record.product = deviceLine(record, folder + "product");
    const std::string active = deviceLine(record, folder + "bConfigurationValue");
    size_t offset = deviceDescriptorSize;
    while (offset + configurationHeaderSize <= all.size()) {
        const size_t total = all[offset + 2] | size_t(all[offset + 3]) << 8;
        if (total < configurationHeaderSize || offset + total > all.size())
            break;
        if (record.configuration.empty() || std::to_string(all[offset + 5]) == active)
            record.configuration.assign(all.begin() + offset, all.begin() + offset + total);
        offset += total;
    }
    return outcome(SysfsRead::read);
}

void appendLittle16(std::vector<uint8_t>& bytes, uint16_t value)
{
    bytes.push_back(static_cast<uint8_t>(value));
    bytes.push_back(static_cast<uint8_t>(value >> 8));
}

void appendExtra(std::vector<uint8_t>& bytes, const unsigned char* extra, int length)
{
    if (extra && length > 0)
        bytes.insert(bytes.end(), extra, extra + length);
}

std::vector<uint8_t> deviceDescriptorBytes(const libusb_device_descriptor& d)
{
    std::vector<uint8_t> bytes{d.bLength, d.bDescriptorType};
    appendLittle16(bytes, d.bcdUSB);
    bytes.insert(bytes.end(), {d.bDeviceClass, d.bDeviceSubClass, d.bDeviceProtocol, d.bMaxPacketSize0});
    appendLittle16(bytes, d.idVendor);
    appendLittle16(bytes, d.idProduct);
    appendLittle16(bytes, d.bcdDevice);
    bytes.insert(bytes.end(), {d.iManufacturer, d.iProduct, d.iSerialNumber, d.bNumConfigurations});
    return bytes;
}

/// libusb keeps every descriptor that it does not parse, in order, as the `extra` of the configuration, interface or
/// endpoint that it follows; so the descriptors written back in that order are those that the device sent.
std::vector<uint8_t> configurationBytes(const libusb_config_descriptor& config)
{
    std::vector<uint8_t> bytes{static_cast<uint8_t>(configurationHeaderSize),
                               LIBUSB_DT_CONFIG,
                               0,
                               0,
                               config.bNumInterfaces,
                               config.bConfigurationValue,
                               config.iConfiguration,
                               config.bmAttributes,
                               config.MaxPower};
    appendExtra(bytes, config.extra, config.extra_length);
    for (int i = 0; i < config.bNumInterfaces; ++i) {
        const libusb_interface& interface = config.interface[i];
        for (int s = 0; s < interface.num_altsetting; ++s) {
            const libusb_interface_descriptor& d = interface.altsetting[s];
            bytes.insert(bytes.end(), {LIBUSB_DT_INTERFACE_SIZE, LIBUSB_DT_INTERFACE, d.bInterfaceNumber,
                                       d.bAlternateSetting, d.bNumEndpoints, d.bInterfaceClass, d.bInterfaceSubClass,
                                       d.bInterfaceProtocol, d.iInterface});
            appendExtra(bytes, d.extra, d.extra_length);
            for (int e = 0; e < d.bNumEndpoints; ++e) {
                const libusb_endpoint_descriptor& endpoint = d.endpoint[e];
                const bool audio = endpoint.bLength >= LIBUSB_DT_ENDPOINT_AUDIO_SIZE;
                bytes.insert(bytes.end(),
                             {audio ? uint8_t{LIBUSB_DT_ENDPOINT_AUDIO_SIZE} : uint8_t{LIBUSB_DT_ENDPOINT_SIZE},
                              LIBUSB_DT_ENDPOINT, endpoint.bEndpointAddress, endpoint.bmAttributes});
                appendLittle16(bytes, endpoint.wMaxPacketSize);
                bytes.push_back(endpoint.bInterval);
                if (audio)
                    bytes.insert(bytes.end(), {endpoint.bRefresh, endpoint.bSynchAddress});
                appendExtra(bytes, endpoint.extra, endpoint.extra_length);
            }
        }
    }
    bytes[2] = static_cast<uint8_t>(bytes.size());
    bytes[3] = static_cast<uint8_t>(bytes.size() >> 8);
    return bytes;
}

/// Where sysfs does not have the device: what libusb parsed of its descriptors.
void readLibusbDescriptors(libusb_device* device, UsbDeviceRecord& record)
{
    libusb_device_descriptor descriptor;
    if (libusb_get_device_descriptor(device, &descriptor) == LIBUSB_SUCCESS)
        record.deviceDescriptor = deviceDescriptorBytes(descriptor);
    libusb_config_descriptor* config = nullptr;
    if (libusb_get_active_config_descriptor(device, &config) == LIBUSB_SUCCESS) {
        record.configuration = configurationBytes(*config);
        libusb_free_config_descriptor(config);
    }
}

/// The text of a string descriptor, or "" without one.
std::string asciiString(libusb_device_handle* handle, uint8_t index)
{
    constexpr int largest = 256;
    unsigned char text[largest];
    const int length = index ? libusb_get_string_descriptor_ascii(handle, index, text, largest) : 0;
    return length > 0 ? std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(length)) : std::string();
}

/// Whether the device node may be opened. Where the system shows no node, whether libusb opens the device; and when
/// it does, sysfs having had nothing either, the texts that sysfs would have given.
bool mayOpen(libusb_device* device, UsbDeviceRecord& record)
{
    char node[64];
    std::snprintf(node, sizeof node, "/dev/bus/usb/%03u/%03u", record.bus, record.address);
    if (::access(node, F_OK) == 0)
        return ::access(node, R_OK | W_OK) == 0;
    libusb_device_handle* handle = nullptr;
    if (libusb_open(device, &handle) != LIBUSB_SUCCESS)
        return false;
    libusb_device_descriptor descriptor;
    if (record.serialNumber.empty() && libusb_get_device_descriptor(device, &descriptor) == LIBUSB_SUCCESS) {
        record.serialNumber = asciiString(handle, descriptor.iSerialNumber);
        record.manufacturer = asciiString(handle, descriptor.iManufacturer);
        record.product = asciiString(handle, descriptor.iProduct);
    }
    libusb_close(handle);
    return true;
}

std::string controllerOf(const UsbDeviceRecord& record)
{
    // The root hub's folder links to the controller's device.
    char target[512];
    const std::string link = sysfsPath("/bus/usb/devices/usb" + std::to_string(record.bus));
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
    if (length <= 0)
        return {};
    const std::string path(target, static_cast<size_t>(length));
    const auto end = path.rfind('/');
    const auto begin = end == std::string::npos ? std::string::npos : path.rfind('/', end - 1);
    return begin == std::string::npos ? std::string() : path.substr(begin + 1, end - begin - 1);
}

/// A number such as "0x8086" on the first line of a file.
std::optional<unsigned> hexNumber(const std::string& path)
{
    const std::string line = fileLine(path);
    const size_t prefix = line.starts_with("0x") || line.starts_with("0X") ? 2 : 0;
    unsigned value = 0;
    const auto [end, error] = std::from_chars(line.data() + prefix, line.data() + line.size(), value, 16);
    return error == std::errc() && end != line.data() + prefix ? std::optional(value) : std::nullopt;
}

/// Where the controller is a PCI device, its numbers.
std::optional<PciNumbers> pciNumbersOf(const std::string& controller)
{
    if (controller.empty())
        return std::nullopt;
    const std::string folder = sysfsPath("/bus/pci/devices/" + controller + "/");
    const auto vendor = hexNumber(folder + "vendor");
    const auto device = hexNumber(folder + "device");
    const auto subsystem = hexNumber(folder + "subsystem_device");
    const auto revision = hexNumber(folder + "revision");
    if (!vendor || !device || !subsystem || !revision)
        return std::nullopt;
    return PciNumbers{static_cast<uint16_t>(*vendor), static_cast<uint16_t>(*device), static_cast<uint16_t>(*subsystem),
                      static_cast<uint8_t>(*revision)};
}

UsbDeviceRecord recordOf(libusb_device* device)
{
    UsbDeviceRecord record;
    record.bus = libusb_get_bus_number(device);
    record.address = libusb_get_device_address(device);
    record.portChain = portChainOf(device);
    record.speed = speedOf(libusb_get_device_speed(device));
    const SysfsRead sysfs = readSysfsDescriptors(record);
    if (sysfs == SysfsRead::absent)
        readLibusbDescriptors(device, record);
    // One that is left out is not opened to see whether it could be.
    record.mayOpen = sysfs != SysfsRead::refused && mayOpen(device, record);
    record.controllerName = controllerOf(record);
    // The root hub's product text is the controller driver's name for the controller.
    record.controllerDescription =
        fileLine(sysfsPath("/bus/usb/devices/usb" + std::to_string(record.bus) + "/product"));
    record.controllerPci = pciNumbersOf(record.controllerName);
    return record;
}

/// One libusb context, and the thread that handles its events while any device is open or the tree is watched.
class LibusbHost final : public UsbHost, public std::enable_shared_from_this<LibusbHost> {
public:
    LibusbHost()
    {
        if (libusb_init(&m_context) != LIBUSB_SUCCESS)
            m_context = nullptr;
    }

    // Never destroyed: see systemUsbHost().
    ~LibusbHost() override = default;

    std::vector<UsbDeviceRecord> list() override
    {
        std::vector<UsbDeviceRecord> records;
        libusb_device** devices = nullptr;
        if (!m_context)
            return records;
        const ssize_t count = libusb_get_device_list(m_context, &devices);
        for (ssize_t index = 0; index < count; ++index)
            records.push_back(recordOf(devices[index]));
        if (count >= 0)
            libusb_free_device_list(devices, 1);
        return records;
    }

    std::unique_ptr<UsbDevice> open(const std::string& portPath, UsbOpenFailure& failure) override;

    void watch(Watcher watcher) override
    {
        const std::lock_guard watching(m_watchMutex);
        std::unique_lock lock(m_mutex);
        const bool had = static_cast<bool>(m_watcher);
        m_watcher = std::move(watcher);
        const bool has = static_cast<bool>(m_watcher);
        lock.unlock();
        if (!m_context || had == has)
            return;
        if (has) {
            // Where libusb cannot tell of arrivals and removals, the device list is looked at now and then.
            m_polled = !libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG) ||
                       libusb_hotplug_register_callback(
                           m_context,
                           static_cast<libusb_hotplug_event>(LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED |
                                                             LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT),
                           LIBUSB_HOTPLUG_NO_FLAGS, LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY,
                           LIBUSB_HOTPLUG_MATCH_ANY, &LibusbHost::hotplugged, this, &m_hotplug) != LIBUSB_SUCCESS;
            if (m_polled)
                startPolling();
            // The event thread runs while the tree is watched, either way.
            addUser();
        } else {
            if (m_polled)
                stopPolling();
            else
                libusb_hotplug_deregister_callback(m_context, m_hotplug);
            removeUser();
        }
    }

    std::optional<std::string> version() override
    {
        if (!m_context)
            return std::nullopt;
        const libusb_version* version = libusb_get_version();
        return "libusb " + std::to_string(version->major) + "." + std::to_string(version->minor) + "." +
               std::to_string(version->micro);
    }

    void addUser()
    {
        const std::lock_guard lock(m_mutex);
        if (m_users++ == 0 && !m_running) {
            m_running = true;
            // The thread ends on its own once no device is open, so it is let go at once: none joins it.
            Thread events;
            events.start([this] { handleEvents(); }, 0);
            events.setName("usbEvents");
        }
    }

    void removeUser()
    {
        std::unique_lock lock(m_mutex);
        if (--m_users > 0)
            return;
        lock.unlock();
        libusb_interrupt_event_handler(m_context);
    }

    libusb_context* context() const { return m_context; }

private:
    static int hotplugged(libusb_context*, libusb_device* device, libusb_hotplug_event event, void* user)
    {
        auto* host = static_cast<LibusbHost*>(user);
        UsbDeviceRecord place;
        place.bus = libusb_get_bus_number(device);
        place.portChain = portChainOf(device);
        std::unique_lock lock(host->m_mutex);
        const Watcher watcher = host->m_watcher;
        lock.unlock();
        tell(watcher, usbPortPath(place), event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED);
        return 0;
    }

    /// Where each device is, and its address, which a replug changes; nothing when libusb cannot list them.
    std::optional<std::map<std::string, uint8_t>> places()
    {
        std::map<std::string, uint8_t> found;
        libusb_device** devices = nullptr;
        const ssize_t count = libusb_get_device_list(m_context, &devices);
        if (count < 0)
            return std::nullopt;
        for (ssize_t index = 0; index < count; ++index) {
            UsbDeviceRecord place;
            place.bus = libusb_get_bus_number(devices[index]);
            place.portChain = portChainOf(devices[index]);
            found.emplace(usbPortPath(place), libusb_get_device_address(devices[index]));
        }
        libusb_free_device_list(devices, 1);
        return found;
    }

    void startPolling()
    {
        const std::lock_guard lock(m_pollMutex);
        if (m_poller)
            return;
        m_polling = true;
        m_known = places().value_or(std::map<std::string, uint8_t>{});
        m_poller = std::make_unique<Thread>();
        m_poller->start([this] { poll(); }, 0);
        m_poller->setName("usbPlugPoll");
    }

    /// Where the list is looked at, an opened device counts as seen, though no look has found it yet.
    void opening(const std::string& portPath, uint8_t address)
    {
        const std::lock_guard lock(m_pollMutex);
        if (m_polling)
            m_known[portPath] = address;
    }

    void stopPolling()
    {
        std::unique_lock lock(m_pollMutex);
        m_polling = false;
        m_pollWake.notify_all();
        std::unique_ptr<Thread> poller = std::move(m_poller);
        lock.unlock();
        if (poller)
            poller->join();
    }

    /// Without libusb's hot-plug: compares the devices with those of the last look and those opened since, once a
    /// period.
    void poll()
    {
        std::unique_lock lock(m_pollMutex);
        while (!m_pollWake.wait_for(lock, plugPollPeriod, [this] { return !m_polling; })) {
            lock.unlock();
            // A look that fails tells nothing: the devices stay as the last look found them.
            std::optional<std::map<std::string, uint8_t>> listed = places();
            lock.lock();
            if (!listed)
                continue;
            std::map<std::string, uint8_t> now = std::move(*listed);
            std::vector<std::pair<std::string, bool>> changes;
            for (const auto& [place, address] : m_known)
                if (const auto found = now.find(place); found == now.end() || found->second != address)
                    changes.emplace_back(place, false);
            for (const auto& [place, address] : now)
                if (const auto found = m_known.find(place); found == m_known.end() || found->second != address)
                    changes.emplace_back(place, true);
            m_known = std::move(now);
            lock.unlock();
            std::unique_lock watcherLock(m_mutex);
            const Watcher watcher = m_watcher;
            watcherLock.unlock();
            for (const auto& [place, arrived] : changes)
                tell(watcher, place, arrived);
            lock.lock();
        }
    }

    static void tell(const Watcher& watcher, const std::string& portPath, bool arrived)
    {
        try {
            if (watcher)
                watcher(portPath, arrived);
        } catch (...) {
        }
    }

    /// Runs until no user is left; a user who leaves wakes it.
    void handleEvents()
    {
        for (;;) {
            {
                const std::lock_guard lock(m_mutex);
                if (m_users == 0) {
                    m_running = false;
                    return;
                }
            }
            timeval wait{1, 0};
            libusb_handle_events_timeout_completed(m_context, &wait, nullptr);
        }
    }

    libusb_context* m_context = nullptr;
    std::mutex m_mutex; ///< a leaf
    Watcher m_watcher;
    libusb_hotplug_callback_handle m_hotplug = 0;
    std::mutex m_watchMutex; ///< before the others; held by watch() throughout
    bool m_polled = false;   ///< watched by looking at the list, under m_watchMutex
    unsigned m_users = 0;
    bool m_running = false;
    std::mutex m_pollMutex; ///< a leaf; guards the four below
    std::condition_variable m_pollWake;
    bool m_polling = false;
    std::unique_ptr<Thread> m_poller; ///< while watched without libusb's hot-plug
    /// The devices of the last look, and each one opened since: a device opened and pulled out between two looks is
    /// still told as gone.
    std::map<std::string, uint8_t> m_known;
};

class LibusbTransfer final : public UsbTransfer {
public:
    LibusbTransfer(libusb_device_handle* handle, uint8_t endpoint, Done done)
        : m_handle(handle), m_endpoint(endpoint), m_done(std::move(done)), m_transfer(libusb_alloc_transfer(0))
    {}

    ~LibusbTransfer() override
    {
        std::unique_lock lock(m_mutex);
        m_closing = true;
        if (m_inFlight)
            libusb_cancel_transfer(m_transfer);
        m_completed.wait(lock, [this] { return !m_inFlight && !m_inCallback; });
        lock.unlock();
        libusb_free_transfer(m_transfer);
    }

    bool valid() const { return m_transfer != nullptr; }

    UsbSubmit submit(std::span<uint8_t> data, std::chrono::milliseconds timeout) override
    {
        const std::lock_guard lock(m_mutex);
        if (m_inFlight || m_closing)
            return m_closing ? UsbSubmit::failed : UsbSubmit::busy;
        libusb_fill_bulk_transfer(m_transfer, m_handle, m_endpoint, data.data(), static_cast<int>(data.size()),
                                  &LibusbTransfer::completed, this, static_cast<unsigned>(timeout.count()));
        const UsbSubmit result = submitResultOf(libusb_submit_transfer(m_transfer));
        m_inFlight = result == UsbSubmit::submitted;
        return result;
    }

    void cancel() override
    {
        const std::lock_guard lock(m_mutex);
        if (m_inFlight)
            libusb_cancel_transfer(m_transfer);
    }

private:
    static void completed(libusb_transfer* transfer)
    {
        auto* self = static_cast<LibusbTransfer*>(transfer->user_data);
        const UsbCompletion completion{statusOf(transfer->status), static_cast<size_t>(transfer->actual_length)};
        // Cleared first, so that the callback may submit again.
        {
            const std::lock_guard lock(self->m_mutex);
            self->m_inFlight = false;
            self->m_inCallback = true;
        }
        try {
            self->m_done(completion);
        } catch (...) {
        }
        const std::lock_guard lock(self->m_mutex);
        self->m_inCallback = false;
        self->m_completed.notify_all();
    }

    libusb_device_handle* const m_handle;
    const uint8_t m_endpoint;
    const Done m_done;
    libusb_transfer* const m_transfer;
    std::mutex m_mutex;
    std::condition_variable m_completed;
    bool m_inFlight = false;
    bool m_inCallback = false;
    bool m_closing = false;
};

class LibusbDevice final : public UsbDevice {
public:
    LibusbDevice(std::shared_ptr<LibusbHost> host, libusb_device_handle* handle)
        : m_host(std::move(host)), m_handle(handle)
    {
        libusb_set_auto_detach_kernel_driver(m_handle, 1);
        m_host->addUser();
    }

    ~LibusbDevice() override
    {
        for (const uint8_t number : m_claimed)
            libusb_release_interface(m_handle, number);
        libusb_close(m_handle);
        m_host->removeUser();
    }

    bool claimInterface(uint8_t number) override
    {
        if (libusb_claim_interface(m_handle, number) != LIBUSB_SUCCESS)
            return false;
        const std::lock_guard lock(m_mutex);
        m_claimed.push_back(number);
        return true;
    }

    void releaseInterface(uint8_t number) override
    {
        const std::lock_guard lock(m_mutex);
        if (std::erase(m_claimed, number))
            libusb_release_interface(m_handle, number);
    }

    bool clearHalt(uint8_t endpoint) override { return libusb_clear_halt(m_handle, endpoint) == LIBUSB_SUCCESS; }

    bool reset() override { return libusb_reset_device(m_handle) == LIBUSB_SUCCESS; }

    std::optional<std::vector<uint8_t>> stringDescriptor(uint8_t index, uint16_t language) override
    {
        constexpr int largest = 255;
        std::vector<uint8_t> descriptor(largest);
        const int length = libusb_get_string_descriptor(m_handle, index, language, descriptor.data(), largest);
        if (length < 0)
            return std::nullopt;
        descriptor.resize(static_cast<size_t>(length));
        return descriptor;
    }

    std::unique_ptr<UsbTransfer> newTransfer(uint8_t endpoint, UsbTransfer::Done done) override
    {
        auto transfer = std::make_unique<LibusbTransfer>(m_handle, endpoint, std::move(done));
        return transfer->valid() ? std::move(transfer) : nullptr;
    }

private:
    const std::shared_ptr<LibusbHost> m_host;
    libusb_device_handle* const m_handle;
    std::mutex m_mutex;
    std::vector<uint8_t> m_claimed;
};

UsbOpenFailure failureOf(int error)
{
    switch (error) {
    case LIBUSB_ERROR_ACCESS: return UsbOpenFailure::noPermission;
    case LIBUSB_ERROR_NO_DEVICE:
    case LIBUSB_ERROR_NOT_FOUND: return UsbOpenFailure::absent;
    case LIBUSB_ERROR_BUSY: return UsbOpenFailure::busy;
    default: return UsbOpenFailure::failed;
    }
}

std::unique_ptr<UsbDevice> LibusbHost::open(const std::string& portPath, UsbOpenFailure& failure)
{
    failure = UsbOpenFailure::absent;
    libusb_device** devices = nullptr;
    if (!m_context)
        return nullptr;
    const ssize_t count = libusb_get_device_list(m_context, &devices);
    std::unique_ptr<UsbDevice> opened;
    for (ssize_t index = 0; index < count && !opened; ++index) {
        UsbDeviceRecord place;
        place.bus = libusb_get_bus_number(devices[index]);
        place.portChain = portChainOf(devices[index]);
        if (usbPortPath(place) != portPath)
            continue;
        libusb_device_handle* handle = nullptr;
        const int result = libusb_open(devices[index], &handle);
        failure = failureOf(result);
        if (result == LIBUSB_SUCCESS) {
            failure = UsbOpenFailure::none;
            opened = std::make_unique<LibusbDevice>(shared_from_this(), handle);
            opening(portPath, libusb_get_device_address(devices[index]));
        }
    }
    if (count >= 0)
        libusb_free_device_list(devices, 1);
    return opened;
}

} // namespace

/// Made at the first use, never at load; never destroyed, as devices are still closed while the process exits.
std::shared_ptr<UsbHost> systemUsbHost()
{
    static const std::shared_ptr<UsbHost>& host = *new std::shared_ptr<UsbHost>(std::make_shared<LibusbHost>());
    return host;
}

} // namespace Korva::Platform
