// libusb-1.0's calls over the simulated bus, as libusb documents them.

#include "sim/libusb/SimulatedHost.h"

#include <libusb.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>

using Korva::Platform::UsbCompletion;
using Korva::Platform::UsbDeviceRecord;
using Korva::Platform::UsbOpenFailure;
using Korva::Platform::UsbSpeed;
using Korva::Platform::UsbStatus;
using Korva::Platform::UsbSubmit;

namespace {

// One registered callback. `events` is a mask of libusb_hotplug_event bits, and `handle` is the
// number by which it is deregistered.
struct Hotplug {
    libusb_hotplug_callback_handle handle;
    int events;
    libusb_hotplug_callback_fn callback;
    void* user;
};

} // namespace

/// A session: what waits to be handled by libusb_handle_events, and its hot-plug callbacks.
struct libusb_context {
    // Guards every other field here and also the `inFlight` mark of the session's transfers. It is
    // not recursive, so user callbacks and queued events must run without it.
    std::mutex mutex;
    std::condition_variable wake;
    // Filled by post from whichever thread has news, and emptied by handleEvents, which runs the
    // entries in order on its caller's thread.
    std::deque<std::function<void()>> events;
    // Stays set until a call of handleEvents consumes it, so an interruption that comes before the
    // wait begins still ends that wait.
    bool interrupted = false;
    std::vector<Hotplug> hotplugs;
    // Counts up and is not reused when a callback goes, so an old handle does not hit a newer
    // callback.
    libusb_hotplug_callback_handle nextHotplug = 1;
};

// A snapshot of one device on the bus, counted by reference and starting with the creator's one.
// The record is a copy, so it can still be read after the device has left. Each listing makes new
// objects: the same camera has a different pointer each time, and is recognised by its port path.
struct libusb_device {
    libusb_context* context;
    std::atomic<int> references{1};
    UsbDeviceRecord record;
    std::string portPath;
};

// Holds one reference to its device, given back by libusb_close. Destroying `open` ends the
// session with the simulated device.
struct libusb_device_handle {
    libusb_device* device;
    std::unique_ptr<Korva::Platform::UsbDevice> open;
};

namespace {

/// What the simulation keeps of a transfer, in front of the libusb_transfer that the caller sees.
struct TransferState {
    // Made on the first submission and kept for later ones, as long as the transfer goes to the
    // same handle and endpoint.
    std::unique_ptr<Korva::Platform::UsbTransfer> engine;
    libusb_device_handle* boundHandle = nullptr;
    unsigned char boundEndpoint = 0;
    bool inFlight = false; ///< under the context's mutex
};

// The size of TransferState rounded up to the alignment of libusb_transfer, so that the transfer
// behind it is properly aligned. With an alignment of 8, a state of 24 bytes takes 24, and one of
// 25 would take 32.
constexpr size_t stateSpace =
    (sizeof(TransferState) + alignof(libusb_transfer) - 1) / alignof(libusb_transfer) * alignof(libusb_transfer);

// Steps back from the caller's transfer to the state in front of it. This holds only for a
// transfer made by libusb_alloc_transfer; one that the caller allocated itself has no such state.
TransferState& stateOf(libusb_transfer* transfer)
{
    return *std::launder(reinterpret_cast<TransferState*>(reinterpret_cast<char*>(transfer) - stateSpace));
}

// Taken before a context's own mutex, as watched does when it posts. Code that holds a context's
// mutex must therefore not ask for this one, or two threads could block each other.
std::mutex& contextsMutex()
{
    static std::mutex& mutex = *new std::mutex;
    return mutex;
}

/// Every session, so that a device that comes or goes is told to each; never destroyed, as the bus outlives them.
std::vector<libusb_context*>& contexts()
{
    static std::vector<libusb_context*>& all = *new std::vector<libusb_context*>;
    return all;
}

// The session of programs that pass null to libusb_init. It is set and cleared under
// contextsMutex.
libusb_context* defaultContext = nullptr;

// Still null when the caller passes null and no default session exists, so the callers test the
// result.
libusb_context* contextOf(libusb_context* context)
{
    return context ? context : defaultContext;
}

// Locks the context's mutex itself, so it must be called without it. All waiters are woken, and
// the first to get the lock takes the event.
void post(libusb_context* context, std::function<void()> event)
{
    const std::lock_guard lock(context->mutex);
    context->events.push_back(std::move(event));
    context->wake.notify_all();
}

// The caller receives the one reference and must give it back with libusb_unref_device.
libusb_device* newDevice(libusb_context* context, UsbDeviceRecord record, std::string portPath)
{
    auto device = std::make_unique<libusb_device>();
    device->context = context;
    device->record = std::move(record);
    device->portPath = std::move(portPath);
    return device.release();
}

// Looks the path up when the event is handled, not when it happened. A device that came and went
// in between is therefore described by its place alone, even in the event of its arrival.
libusb_device* deviceAt(libusb_context* context, const std::string& portPath)
{
    for (UsbDeviceRecord& record : Sim::simulatedBus()->list())
        if (Korva::Platform::usbPortPath(record) == portPath)
            return newDevice(context, std::move(record), portPath);
    // One that has left: only its place is known.
    UsbDeviceRecord place;
    Sim::placeOf(portPath, place);
    return newDevice(context, std::move(place), portPath);
}

void deliverHotplug(libusb_context* context, const std::string& portPath, bool arrived)
{
    const libusb_hotplug_event event = arrived ? LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED : LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT;
    std::unique_lock lock(context->mutex);
    // The callbacks are copied and then called without the mutex, because they may register or
    // deregister callbacks, which lock it. One that is added during this round is first called for
    // the next event.
    const std::vector<Hotplug> hotplugs = context->hotplugs;
    lock.unlock();
    libusb_device* device = deviceAt(context, portPath);
    // A callback that returns non-zero asks to be removed, as in libusb.
    for (const Hotplug& hotplug : hotplugs)
        if ((hotplug.events & event) && hotplug.callback(context, device, event, hotplug.user) != 0)
            libusb_hotplug_deregister_callback(context, hotplug.handle);
    // Drops the reference that deviceAt gave. A callback that wants to keep the device must take
    // its own with libusb_ref_device.
    libusb_unref_device(device);
}

/// Tells every session with a hot-plug callback, inside its next libusb_handle_events.
void watched(const std::string& portPath, bool arrived)
{
    // Held while posting so that libusb_exit cannot remove and destroy a session in the middle of
    // the loop. A session without callbacks gets the event as well: it ends a wait there and calls
    // nobody.
    const std::lock_guard lock(contextsMutex());
    for (libusb_context* context : contexts())
        post(context, [context, portPath, arrived] { deliverHotplug(context, portPath, arrived); });
}

// The switch has no default, so a compiler can warn when a speed is added to the enumeration.
// Anything not matched is reported as unknown.
int speedOf(UsbSpeed speed)
{
    switch (speed) {
    case UsbSpeed::low: return LIBUSB_SPEED_LOW;
    case UsbSpeed::full: return LIBUSB_SPEED_FULL;
    case UsbSpeed::high: return LIBUSB_SPEED_HIGH;
    case UsbSpeed::super: return LIBUSB_SPEED_SUPER;
    case UsbSpeed::superPlus: return LIBUSB_SPEED_SUPER_PLUS;
    case UsbSpeed::unknown: break;
    }
    return LIBUSB_SPEED_UNKNOWN;
}

// Whatever has no closer counterpart in libusb becomes the general transfer error.
libusb_transfer_status statusOf(UsbStatus status)
{
    switch (status) {
    case UsbStatus::completed: return LIBUSB_TRANSFER_COMPLETED;
    case UsbStatus::timedOut: return LIBUSB_TRANSFER_TIMED_OUT;
    case UsbStatus::cancelled: return LIBUSB_TRANSFER_CANCELLED;
    case UsbStatus::stalled: return LIBUSB_TRANSFER_STALL;
    case UsbStatus::noDevice: return LIBUSB_TRANSFER_NO_DEVICE;
    case UsbStatus::overflow: return LIBUSB_TRANSFER_OVERFLOW;
    case UsbStatus::failed: break;
    }
    return LIBUSB_TRANSFER_ERROR;
}

// For libusb_submit_transfer: any result but success means that no completion will follow.
int errorOf(UsbSubmit result)
{
    switch (result) {
    case UsbSubmit::submitted: return LIBUSB_SUCCESS;
    case UsbSubmit::noMemory: return LIBUSB_ERROR_NO_MEM;
    case UsbSubmit::noDevice: return LIBUSB_ERROR_NO_DEVICE;
    case UsbSubmit::busy: return LIBUSB_ERROR_BUSY;
    case UsbSubmit::failed: break;
    }
    return LIBUSB_ERROR_IO;
}

// For libusb_open, where the difference between absent, forbidden and busy lets a program tell its
// user what to do.
int errorOf(UsbOpenFailure failure)
{
    switch (failure) {
    case UsbOpenFailure::none: return LIBUSB_SUCCESS;
    case UsbOpenFailure::absent: return LIBUSB_ERROR_NO_DEVICE;
    case UsbOpenFailure::noPermission: return LIBUSB_ERROR_ACCESS;
    case UsbOpenFailure::busy: return LIBUSB_ERROR_BUSY;
    case UsbOpenFailure::failed: break;
    }
    return LIBUSB_ERROR_IO;
}

/// Runs on the context's event thread: what libusb does when a transfer's URB is reaped.
void completeTransfer(libusb_context* context, libusb_transfer* transfer, UsbCompletion completion)
{
    {
        // Cleared before the callback runs, because a callback often submits the same transfer
        // again, and libusb_submit_transfer would answer busy if the mark were still set.
        const std::lock_guard lock(context->mutex);
        stateOf(transfer).inFlight = false;
    }
    transfer->actual_length = static_cast<int>(completion.length);
    transfer->status = statusOf(completion.status);
    // With this flag a short transfer counts as an error: 512 bytes of the 1024 asked for give
    // LIBUSB_TRANSFER_ERROR, while actual_length still says 512.
    if (transfer->status == LIBUSB_TRANSFER_COMPLETED && (transfer->flags & LIBUSB_TRANSFER_SHORT_NOT_OK) &&
        transfer->actual_length < transfer->length)
        transfer->status = LIBUSB_TRANSFER_ERROR;
    // Read before the callback, which may free the transfer itself. Afterwards the transfer is
    // touched only if this flag was set.
    const bool free = transfer->flags & LIBUSB_TRANSFER_FREE_TRANSFER;
    if (transfer->callback)
        transfer->callback(transfer);
    if (free)
        libusb_free_transfer(transfer);
}

// The low byte comes first, as in all USB descriptors: 0x34, 0x12 gives 0x1234. The caller must
// make sure that offset + 1 lies within the bytes.
uint16_t little16(const std::vector<uint8_t>& bytes, size_t offset)
{
    return static_cast<uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

/// A configuration descriptor as libusb parses one, with the memory behind its pointers.
struct ParsedConfiguration {
    // What the caller sees. Its pointers lead into the vectors below, so the structure stays where
    // it was allocated and is handled only through its unique_ptr.
    libusb_config_descriptor config{};
    std::vector<libusb_interface> interfaces;
    std::vector<std::vector<libusb_interface_descriptor>> settings;
    // Indexed by interface, then by setting, in step with `settings`.
    std::vector<std::vector<std::vector<libusb_endpoint_descriptor>>> endpoints;
    // A deque, because adding to its end leaves the elements already there in place, and
    // descriptors point into them.
    std::deque<std::vector<uint8_t>> extras;
};

std::mutex& parsedMutex()
{
    static std::mutex& mutex = *new std::mutex;
    return mutex;
}

// Owns each parsed configuration that a caller holds. The key is the address the caller was given,
// as that is all libusb_free_config_descriptor gets back.
std::map<const libusb_config_descriptor*, std::unique_ptr<ParsedConfiguration>>& parsed()
{
    static auto& all = *new std::map<const libusb_config_descriptor*, std::unique_ptr<ParsedConfiguration>>;
    return all;
}

/// Splits the descriptors as libusb does: what follows the configuration, an interface or an endpoint, up to the next
/// interface or endpoint, is that one's `extra`.
std::unique_ptr<ParsedConfiguration> parseConfiguration(const std::vector<uint8_t>& bytes)
{
    constexpr size_t header = 9;
    // The fixed part of a configuration descriptor is 9 bytes long, so after this check bytes[0]
    // to bytes[8] can be read.
    if (bytes.size() < header || bytes[1] != LIBUSB_DT_CONFIG)
        return nullptr;
    auto parsedConfig = std::make_unique<ParsedConfiguration>();
    libusb_config_descriptor& config = parsedConfig->config;
    config.bLength = bytes[0];
    config.bDescriptorType = bytes[1];
    config.wTotalLength = little16(bytes, 2);
    config.bNumInterfaces = bytes[4];
    config.bConfigurationValue = bytes[5];
    config.iConfiguration = bytes[6];
    config.bmAttributes = bytes[7];
    config.MaxPower = bytes[8];

    struct Endpoint {
        libusb_endpoint_descriptor descriptor;
        std::vector<uint8_t> extra;
    };
    struct Setting {
        libusb_interface_descriptor descriptor;
        std::vector<uint8_t> extra;
        std::vector<Endpoint> endpoints;
    };
    std::vector<uint8_t> configExtra;
    std::vector<std::pair<uint8_t, std::vector<Setting>>> interfaces;
    // Where descriptors of other types are collected at the moment. It points into vectors that
    // may move their elements when they grow, so it is set anew after each setting or endpoint
    // that is added.
    std::vector<uint8_t>* extra = &configExtra;
    // Neither the bytes at hand nor the length that the descriptor declares may be exceeded, so
    // the smaller one counts.
    const size_t end = std::min<size_t>(bytes.size(), config.wTotalLength);
    // Starts behind the configuration descriptor itself. Two bytes must remain, as each descriptor
    // begins with its length and type.
    for (size_t at = bytes[0]; at + 2 <= end;) {
        const size_t length = bytes[at];
        // A length of 0 would keep the loop on the spot for ever, and one past the end would read
        // beyond the bytes. The walk stops there and keeps what it has found so far.
        if (length < 2 || at + length > end)
            break;
        const uint8_t type = bytes[at + 1];
        // The length check makes the reads up to at + 8 valid. An interface descriptor that is too
        // short is not parsed but kept as extra bytes.
        if (type == LIBUSB_DT_INTERFACE && length >= LIBUSB_DT_INTERFACE_SIZE) {
            Setting setting{};
            libusb_interface_descriptor& d = setting.descriptor;
            d.bLength = bytes[at];
            d.bDescriptorType = type;
            d.bInterfaceNumber = bytes[at + 2];
            d.bAlternateSetting = bytes[at + 3];
            d.bNumEndpoints = bytes[at + 4];
            d.bInterfaceClass = bytes[at + 5];
            d.bInterfaceSubClass = bytes[at + 6];
            d.bInterfaceProtocol = bytes[at + 7];
            d.iInterface = bytes[at + 8];
            // Alternate settings share an interface number and are gathered in one entry, in order
            // of first appearance. Descriptors numbered 0, 1, 1 give two interfaces, the second
            // with two settings.
            auto found = std::find_if(interfaces.begin(), interfaces.end(),
                                      [&](const auto& entry) { return entry.first == d.bInterfaceNumber; });
            if (found == interfaces.end())
                found = interfaces.insert(interfaces.end(), {d.bInterfaceNumber, {}});
            found->second.push_back(std::move(setting));
            extra = &found->second.back().extra;
        } else if (type == LIBUSB_DT_ENDPOINT && length >= LIBUSB_DT_ENDPOINT_SIZE && !interfaces.empty()) {
            // An endpoint ahead of any interface has no owner and goes to the extra bytes instead.
            // Here `interfaces` is not empty, and each entry has at least one setting, so both
            // calls of back() below find an element.
            Endpoint endpoint{};
            libusb_endpoint_descriptor& d = endpoint.descriptor;
            d.bLength = bytes[at];
            d.bDescriptorType = type;
            d.bEndpointAddress = bytes[at + 2];
            d.bmAttributes = bytes[at + 3];
            d.wMaxPacketSize = little16(bytes, at + 4);
            d.bInterval = bytes[at + 6];
            std::vector<Endpoint>& endpoints = interfaces.back().second.back().endpoints;
            endpoints.push_back(std::move(endpoint));
            extra = &endpoints.back().extra;
        } else {
            // The whole descriptor is kept, with its length and type bytes, so that a reader of
            // `extra` can walk through it in the same way.
            extra->insert(extra->end(), bytes.begin() + static_cast<ptrdiff_t>(at),
                          bytes.begin() + static_cast<ptrdiff_t>(at + length));
        }
        at += length;
    }

    // Moves the bytes into `extras` and points the descriptor at them. With no bytes the
    // descriptor keeps the null pointer and zero length it was created with.
    const auto keep = [&](std::vector<uint8_t> bytesKept, const unsigned char*& pointer, int& length) {
        if (bytesKept.empty())
            return;
        parsedConfig->extras.push_back(std::move(bytesKept));
        pointer = parsedConfig->extras.back().data();
        length = static_cast<int>(parsedConfig->extras.back().size());
    };
    keep(std::move(configExtra), config.extra, config.extra_length);
    // Every vector is filled before any pointer into it is taken.
    for (auto& [number, settings] : interfaces) {
        // Both outer vectors grow together, so settings[i][s] and endpoints[i][s] belong to the
        // same setting.
        parsedConfig->settings.emplace_back();
        parsedConfig->endpoints.emplace_back();
        for (Setting& setting : settings) {
            parsedConfig->endpoints.back().emplace_back();
            for (Endpoint& endpoint : setting.endpoints) {
                // Has to come before the descriptor is copied in the next statement, as the copy
                // must already hold the pointer to its extra bytes.
                keep(std::move(endpoint.extra), endpoint.descriptor.extra, endpoint.descriptor.extra_length);
                parsedConfig->endpoints.back().back().push_back(endpoint.descriptor);
            }
            keep(std::move(setting.extra), setting.descriptor.extra, setting.descriptor.extra_length);
            // Replaced by the number actually parsed. If the descriptor declares 3 endpoints but
            // only 2 were found, a reader trusting the declared 3 would run past the array.
            setting.descriptor.bNumEndpoints = static_cast<uint8_t>(setting.endpoints.size());
            parsedConfig->settings.back().push_back(setting.descriptor);
        }
    }
    // The inner vectors no longer grow, so their addresses are now final. `interfaces` still grows
    // in this loop, which is why its own address is taken only afterwards.
    for (size_t i = 0; i < parsedConfig->settings.size(); ++i) {
        for (size_t s = 0; s < parsedConfig->settings[i].size(); ++s)
            parsedConfig->settings[i][s].endpoint = parsedConfig->endpoints[i][s].data();
        parsedConfig->interfaces.push_back(
            {parsedConfig->settings[i].data(), static_cast<int>(parsedConfig->settings[i].size())});
    }
    config.interface = parsedConfig->interfaces.data();
    // As with the endpoints, the number found replaces the one declared in byte 4.
    config.bNumInterfaces = static_cast<uint8_t>(parsedConfig->interfaces.size());
    return parsedConfig;
}

// The common part of the event calls: waits once, then runs what has gathered. A wait that ends
// with nothing to do is a success too, so callers loop until their own condition holds.
int handleEvents(libusb_context* context, const timeval* wait, const int* completed)
{
    context = contextOf(context);
    if (!context)
        return LIBUSB_ERROR_INVALID_PARAM;
    // Seconds and microseconds are added: {1, 500000} waits 1.5 s. A null pointer means 60
    // seconds, and a zero time only looks for events without waiting.
    const auto timeout = wait ? std::chrono::seconds(wait->tv_sec) + std::chrono::microseconds(wait->tv_usec)
                              : std::chrono::microseconds(std::chrono::seconds(60));
    std::unique_lock lock(context->mutex);
    // The condition is tested before sleeping as well, so events already queued, or a `completed`
    // that is already set, end the wait at once.
    context->wake.wait_for(
        lock, timeout, [&] { return !context->events.empty() || context->interrupted || (completed && *completed); });
    context->interrupted = false;
    // The whole queue is taken and then run unlocked, since completeTransfer and deliverHotplug
    // lock the same mutex and user callbacks may submit again. What is posted meanwhile waits for
    // the next call. The clear is needed because a moved-from deque has no specified content.
    std::deque<std::function<void()>> events = std::move(context->events);
    context->events.clear();
    lock.unlock();
    for (const auto& event : events)
        event();
    return LIBUSB_SUCCESS;
}

} // namespace

extern "C" {

int LIBUSB_CALL libusb_init(libusb_context** context)
{
    auto made = std::make_unique<libusb_context>();
    // The watcher locks contextsMutex itself, so it is handed to the bus before this function
    // takes that mutex.
    Sim::simulatedBus()->watch(watched);
    const std::lock_guard lock(contextsMutex());
    // Enlisted while `made` still owns it. One of the three branches below then decides who keeps
    // it.
    contexts().push_back(made.get());
    if (context)
        *context = made.release();
    else if (!defaultContext)
        defaultContext = made.release();
    else
        contexts().pop_back();
    // When null was passed and a default session already exists, the new context has just been
    // taken off the list again and is destroyed on return; the caller goes on with the existing
    // one.
    return LIBUSB_SUCCESS;
}

void LIBUSB_CALL libusb_exit(libusb_context* context)
{
    context = contextOf(context);
    if (!context)
        return;
    {
        const std::lock_guard lock(contextsMutex());
        // Taken off the list under the lock first, so that watched can no longer post to a context
        // that is about to go.
        std::erase(contexts(), context);
        if (context == defaultContext)
            defaultContext = nullptr;
    }
    // Destroyed after the lock is released. Events still queued are dropped without being run, so
    // transfers must be finished, and handles and devices given up, before this call: they keep
    // plain pointers to the context.
    const std::unique_ptr<libusb_context> owned(context);
}

const libusb_version* LIBUSB_CALL libusb_get_version(void)
{
    static const libusb_version version{1, 0, 0, 0, "", "simulated"};
    return &version;
}

int LIBUSB_CALL libusb_has_capability(uint32_t capability)
{
    // Hot-plug support is asked for anew each time, so the answer follows the switch in
    // Control.cpp.
    return capability == LIBUSB_CAP_HAS_CAPABILITY || (capability == LIBUSB_CAP_HAS_HOTPLUG && Sim::hotplugSupported());
}

const char* LIBUSB_CALL libusb_error_name(int code)
{
    return code == LIBUSB_SUCCESS ? "LIBUSB_SUCCESS" : "LIBUSB_ERROR";
}

ssize_t LIBUSB_CALL libusb_get_device_list(libusb_context* context, libusb_device*** list)
{
    context = contextOf(context);
    if (!context || !list)
        return LIBUSB_ERROR_INVALID_PARAM;
    std::vector<UsbDeviceRecord> records = Sim::simulatedBus()->list();
    Sim::showInSysfs(records);
    // One entry more than there are devices. calloc zeroes it, which gives the null that ends the
    // list for libusb_free_device_list. An empty bus yields a list of just that null, and 0.
    auto* devices = static_cast<libusb_device**>(std::calloc(records.size() + 1, sizeof(libusb_device*)));
    if (!devices)
        return LIBUSB_ERROR_NO_MEM;
    for (size_t index = 0; index < records.size(); ++index) {
        // Worked out before the record is moved away in the next statement.
        std::string portPath = Korva::Platform::usbPortPath(records[index]);
        devices[index] = newDevice(context, std::move(records[index]), std::move(portPath));
    }
    *list = devices;
    return static_cast<ssize_t>(records.size());
}

void LIBUSB_CALL libusb_free_device_list(libusb_device** list, int unreference)
{
    if (!list)
        return;
    // With `unreference` zero only the array is freed, and the caller still owes a
    // libusb_unref_device for each device.
    for (libusb_device** device = list; unreference && *device; ++device)
        libusb_unref_device(*device);
    std::free(list);
}

libusb_device* LIBUSB_CALL libusb_ref_device(libusb_device* device)
{
    device->references.fetch_add(1);
    return device;
}

void LIBUSB_CALL libusb_unref_device(libusb_device* device)
{
    // fetch_sub gives the count from before, so 1 means that this was the last reference.
    if (device && device->references.fetch_sub(1) == 1)
        delete device;
}

uint8_t LIBUSB_CALL libusb_get_bus_number(libusb_device* device)
{
    return device->record.bus;
}

uint8_t LIBUSB_CALL libusb_get_device_address(libusb_device* device)
{
    return device->record.address;
}

int LIBUSB_CALL libusb_get_port_numbers(libusb_device* device, uint8_t* ports, int length)
{
    const std::vector<uint8_t>& chain = device->record.portChain;
    // Nothing is written when the array is too small: the chain 3, 1 needs room for two ports and
    // fails with a length of 1. For a device with no chain the result is 0.
    if (length < 0 || chain.size() > static_cast<size_t>(length))
        return LIBUSB_ERROR_OVERFLOW;
    std::copy(chain.begin(), chain.end(), ports);
    return static_cast<int>(chain.size());
}

int LIBUSB_CALL libusb_get_device_speed(libusb_device* device)
{
    return speedOf(device->record.speed);
}

int LIBUSB_CALL libusb_get_device_descriptor(libusb_device* device, libusb_device_descriptor* descriptor)
{
    const std::vector<uint8_t>& bytes = device->record.deviceDescriptor;
    // The 18 bytes of a device descriptor cover every read below, up to bytes[17]. A record
    // without a descriptor ends here.
    if (bytes.size() < LIBUSB_DT_DEVICE_SIZE)
        return LIBUSB_ERROR_IO;
    descriptor->bLength = bytes[0];
    descriptor->bDescriptorType = bytes[1];
    descriptor->bcdUSB = little16(bytes, 2);
    descriptor->bDeviceClass = bytes[4];
    descriptor->bDeviceSubClass = bytes[5];
    descriptor->bDeviceProtocol = bytes[6];
    descriptor->bMaxPacketSize0 = bytes[7];
    descriptor->idVendor = little16(bytes, 8);
    descriptor->idProduct = little16(bytes, 10);
    descriptor->bcdDevice = little16(bytes, 12);
    descriptor->iManufacturer = bytes[14];
    descriptor->iProduct = bytes[15];
    descriptor->iSerialNumber = bytes[16];
    descriptor->bNumConfigurations = bytes[17];
    return LIBUSB_SUCCESS;
}

int LIBUSB_CALL libusb_get_active_config_descriptor(libusb_device* device, libusb_config_descriptor** config)
{
    std::unique_ptr<ParsedConfiguration> parsedConfig = parseConfiguration(device->record.configuration);
    if (!parsedConfig)
        return LIBUSB_ERROR_NOT_FOUND;
    *config = &parsedConfig->config;
    // Moving the unique_ptr into the map does not move the configuration it owns, so the address
    // already given to the caller stays valid until libusb_free_config_descriptor.
    const std::lock_guard lock(parsedMutex());
    parsed().emplace(*config, std::move(parsedConfig));
    return LIBUSB_SUCCESS;
}

void LIBUSB_CALL libusb_free_config_descriptor(libusb_config_descriptor* config)
{
    const std::lock_guard lock(parsedMutex());
    // Frees the interfaces, endpoints and extra bytes along with the configuration, so no pointer
    // into it may be used afterwards. An address that is not in the map, null included, changes
    // nothing.
    parsed().erase(config);
}

int LIBUSB_CALL libusb_open(libusb_device* device, libusb_device_handle** handle)
{
    // Starts as a general failure, so that a refusal for which the bus gives no reason does not
    // read as success.
    UsbOpenFailure failure = UsbOpenFailure::failed;
    // Opened by port path and not by object: an older libusb_device opens whatever is plugged in
    // at that place now.
    auto open = Sim::simulatedBus()->open(device->portPath, failure);
    if (!open)
        return errorOf(failure);
    *handle = new libusb_device_handle{libusb_ref_device(device), std::move(open)};
    return LIBUSB_SUCCESS;
}

void LIBUSB_CALL libusb_close(libusb_device_handle* handle)
{
    if (!handle)
        return;
    // Remembered before the handle goes. The device is released last, as this may be the final
    // reference to it.
    libusb_device* device = handle->device;
    delete handle;
    libusb_unref_device(device);
}

libusb_device* LIBUSB_CALL libusb_get_device(libusb_device_handle* handle)
{
    return handle->device;
}

int LIBUSB_CALL libusb_set_auto_detach_kernel_driver(libusb_device_handle*, int)
{
    return LIBUSB_SUCCESS;
}

int LIBUSB_CALL libusb_claim_interface(libusb_device_handle* handle, int number)
{
    // A refused claim is reported as busy, whatever the reason.
    return handle->open->claimInterface(static_cast<uint8_t>(number)) ? LIBUSB_SUCCESS : LIBUSB_ERROR_BUSY;
}

int LIBUSB_CALL libusb_release_interface(libusb_device_handle* handle, int number)
{
    handle->open->releaseInterface(static_cast<uint8_t>(number));
    return LIBUSB_SUCCESS;
}

int LIBUSB_CALL libusb_clear_halt(libusb_device_handle* handle, unsigned char endpoint)
{
    return handle->open->clearHalt(endpoint) ? LIBUSB_SUCCESS : LIBUSB_ERROR_NO_DEVICE;
}

int LIBUSB_CALL libusb_reset_device(libusb_device_handle* handle)
{
    // By libusb's convention, not found after a reset tells the caller that the handle is no
    // longer valid and the device must be looked up again.
    return handle->open->reset() ? LIBUSB_SUCCESS : LIBUSB_ERROR_NOT_FOUND;
}

/// Only the standard request for a string descriptor; a device stalls any other that it does not know.
int LIBUSB_CALL libusb_control_transfer(libusb_device_handle* handle, uint8_t requestType, uint8_t request,
                                        uint16_t value, uint16_t index, unsigned char* data, uint16_t length,
                                        unsigned int)
{
    // The high byte of `value` is the descriptor type and the low byte its index: 0x0302 asks for
    // string 2.
    if (requestType != LIBUSB_ENDPOINT_IN || request != LIBUSB_REQUEST_GET_DESCRIPTOR || value >> 8 != LIBUSB_DT_STRING)
        return LIBUSB_ERROR_PIPE;
    const auto descriptor = handle->open->stringDescriptor(static_cast<uint8_t>(value & 0xFF), index);
    if (!descriptor)
        return LIBUSB_ERROR_PIPE;
    // Cut to the caller's room, as on a real bus. A caller may read 2 bytes first, find the full
    // length in the first one and ask again.
    const size_t copied = std::min<size_t>(descriptor->size(), length);
    std::memcpy(data, descriptor->data(), copied);
    return static_cast<int>(copied);
}

/// The string in the device's first language, each character that is not ASCII as '?'.
int LIBUSB_CALL libusb_get_string_descriptor_ascii(libusb_device_handle* handle, uint8_t index, unsigned char* data,
                                                   int length)
{
    constexpr uint8_t stringType = LIBUSB_DT_STRING;
    // Index 0 holds the list of languages and is no string, and a length of 0 leaves no room even
    // for the final zero.
    if (index == 0 || length <= 0)
        return LIBUSB_ERROR_INVALID_PARAM;
    const auto languages = handle->open->stringDescriptor(0, 0);
    // The first language id sits in bytes 2 and 3 of string descriptor 0. Without one, 0x0409, US
    // English, is asked for.
    const uint16_t language = languages && languages->size() >= 4 ? little16(*languages, 2) : 0x0409;
    const auto descriptor = handle->open->stringDescriptor(index, language);
    if (!descriptor || descriptor->size() < 2 || (*descriptor)[1] != stringType)
        return LIBUSB_ERROR_PIPE;
    int written = 0;
    // The text starts at byte 2 with two bytes per character, and ends at the shorter of the real
    // and the declared length. One place is kept for the final zero: with a length of 4, "ABCD"
    // becomes "ABC" and the result is 3.
    for (size_t at = 2; at + 1 < std::min<size_t>(descriptor->size(), (*descriptor)[0]) && written < length - 1;
         at += 2) {
        const uint16_t unit = little16(*descriptor, at);
        data[written++] = static_cast<unsigned char>(unit < 0x80 ? unit : '?');
    }
    data[written] = 0;
    return written;
}

libusb_transfer* LIBUSB_CALL libusb_alloc_transfer(int isoPackets)
{
    if (isoPackets < 0)
        return nullptr;
    // State, transfer and packet descriptors share one block, because libusb_transfer ends in an
    // array of its packets and stateOf relies on the state lying directly in front.
    const size_t size =
        stateSpace + sizeof(libusb_transfer) + static_cast<size_t>(isoPackets) * sizeof(libusb_iso_packet_descriptor);
    auto* memory = static_cast<char*>(std::calloc(1, size));
    if (!memory)
        return nullptr;
    // Zeroed memory is not yet an object: the state has a unique_ptr and must be constructed. The
    // transfer itself is plain C data, for which zeroes will do.
    new (memory) TransferState;
    auto* transfer = reinterpret_cast<libusb_transfer*>(memory + stateSpace);
    transfer->num_iso_packets = isoPackets;
    return transfer;
}

void LIBUSB_CALL libusb_free_transfer(libusb_transfer* transfer)
{
    if (!transfer)
        return;
    // The buffer is released with free, so with this flag it must have come from malloc.
    if (transfer->flags & LIBUSB_TRANSFER_FREE_BUFFER)
        std::free(transfer->buffer);
    TransferState& state = stateOf(transfer);
    // The block came from calloc, so the destructor is called by hand; it is what releases the
    // engine. A transfer must not be freed while in flight, since its completion event holds a
    // plain pointer to it.
    state.~TransferState();
    std::free(reinterpret_cast<char*>(transfer) - stateSpace);
}

int LIBUSB_CALL libusb_submit_transfer(libusb_transfer* transfer)
{
    libusb_device_handle* handle = transfer->dev_handle;
    if (!handle)
        return LIBUSB_ERROR_INVALID_PARAM;
    // Control and isochronous transfers are not simulated here, and are refused before any state
    // changes.
    if (transfer->type != LIBUSB_TRANSFER_TYPE_BULK && transfer->type != LIBUSB_TRANSFER_TYPE_INTERRUPT)
        return LIBUSB_ERROR_NOT_SUPPORTED;
    libusb_context* context = handle->device->context;
    TransferState& state = stateOf(transfer);
    {
        // Test and mark under one lock, so that two threads cannot both submit the transfer. The
        // mark is set before the submission because the completion may be handled on another
        // thread before submit returns, and a later mark would then stay for good.
        const std::lock_guard lock(context->mutex);
        if (state.inFlight)
            return LIBUSB_ERROR_BUSY;
        state.inFlight = true;
    }
    // An engine belongs to one handle and endpoint. A transfer that the caller points elsewhere
    // gets a new one, while repeated submissions to the same endpoint reuse theirs.
    if (!state.engine || state.boundHandle != handle || state.boundEndpoint != transfer->endpoint) {
        // The completion is only queued here. The user's callback runs later, in the thread that
        // handles events, as programs written for libusb expect.
        state.engine = handle->open->newTransfer(transfer->endpoint, [context, transfer](UsbCompletion completion) {
            post(context, [context, transfer, completion] { completeTransfer(context, transfer, completion); });
        });
        state.boundHandle = handle;
        state.boundEndpoint = transfer->endpoint;
    }
    const int result = errorOf(state.engine->submit({transfer->buffer, static_cast<size_t>(transfer->length)},
                                                    std::chrono::milliseconds(transfer->timeout)));
    // No completion will come to clear the mark, so it is undone here; otherwise the transfer
    // would be busy for ever.
    if (result != LIBUSB_SUCCESS) {
        const std::lock_guard lock(context->mutex);
        state.inFlight = false;
    }
    return result;
}

// Only asks for the end. The transfer and its buffer remain in use until the callback has run, and
// that callback reports how the transfer really ended: one that finished just before may still say
// completed.
int LIBUSB_CALL libusb_cancel_transfer(libusb_transfer* transfer)
{
    TransferState& state = stateOf(transfer);
    {
        const std::lock_guard lock(transfer->dev_handle->device->context->mutex);
        if (!state.inFlight)
            return LIBUSB_ERROR_NOT_FOUND;
    }
    // Called after the mutex is released, because a cancellation may complete the transfer at
    // once, and post then locks the same mutex.
    state.engine->cancel();
    return LIBUSB_SUCCESS;
}

int LIBUSB_CALL libusb_handle_events_timeout_completed(libusb_context* context, struct timeval* wait, int* completed)
{
    // `completed` is typically set by a transfer's callback, so that a thread waiting for that one
    // transfer stops when another thread has handled it.
    return handleEvents(context, wait, completed);
}

int LIBUSB_CALL libusb_handle_events_timeout(libusb_context* context, struct timeval* wait)
{
    return handleEvents(context, wait, nullptr);
}

int LIBUSB_CALL libusb_handle_events(libusb_context* context)
{
    return handleEvents(context, nullptr, nullptr);
}

int LIBUSB_CALL libusb_handle_events_completed(libusb_context* context, int* completed)
{
    return handleEvents(context, nullptr, completed);
}

void LIBUSB_CALL libusb_interrupt_event_handler(libusb_context* context)
{
    context = contextOf(context);
    if (!context)
        return;
    // Set under the mutex, so that a thread which has just tested its condition and is about to
    // sleep cannot miss the wake-up.
    const std::lock_guard lock(context->mutex);
    context->interrupted = true;
    context->wake.notify_all();
}

int LIBUSB_CALL libusb_hotplug_register_callback(libusb_context* context, int events, int flags, int, int, int,
                                                 libusb_hotplug_callback_fn callback, void* user,
                                                 libusb_hotplug_callback_handle* handle)
{
    context = contextOf(context);
    if (!Sim::hotplugSupported())
        return LIBUSB_ERROR_NOT_SUPPORTED;
    if (!context || !callback || !events)
        return LIBUSB_ERROR_INVALID_PARAM;
    libusb_hotplug_callback_handle made = 0;
    {
        const std::lock_guard lock(context->mutex);
        made = context->nextHotplug++;
        // Registered before the devices present are listed, so one that arrives in between is not
        // missed, though it may be announced twice.
        context->hotplugs.push_back({made, events, callback, user});
    }
    // Stored before the devices present are announced, so that a callback can already read its own
    // handle.
    if (handle)
        *handle = made;
    // The devices already there are announced within this call, on the caller's thread and with no
    // mutex held, not from the event queue.
    if ((flags & LIBUSB_HOTPLUG_ENUMERATE) && (events & LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED))
        for (const UsbDeviceRecord& record : Sim::simulatedBus()->list())
            deliverHotplug(context, Korva::Platform::usbPortPath(record), true);
    return LIBUSB_SUCCESS;
}

void LIBUSB_CALL libusb_hotplug_deregister_callback(libusb_context* context, libusb_hotplug_callback_handle handle)
{
    context = contextOf(context);
    if (!context)
        return;
    const std::lock_guard lock(context->mutex);
    // An unknown handle removes nothing. A callback may call this for itself, since deliverHotplug
    // does not hold the mutex while calling it.
    std::erase_if(context->hotplugs, [&](const Hotplug& hotplug) { return hotplug.handle == handle; });
}

} // extern "C"
