/*
 * Simulates a USB host in memory by queueing transfers per port and endpoint and completing them
 * one at a time on a single bus thread. A handle from open() makes transfers; submit() puts one on
 * its endpoint's pending queue, and serveOne() later picks it up and ends it through complete(),
 * which calls the transfer's callback. Device functions feed the IN side with send() and get OUT
 * bytes through received(). One mutex guards the shared state and is released around transfer
 * callbacks, the tap, the watcher, received() and taken(), so those may call back into the bus.
 * Each change bumps a generation counter, which wakes the bus thread and whoever waits in
 * waitIdle().
 */
#include "sim/usb/UsbBus.h"

#include <algorithm>
#include <cstring>

namespace Sim {

using namespace Korva::Platform;

namespace {

// Decides when a buffer can overflow and how much of it survives, since data that overruns is cut
// back to whole packets.
constexpr size_t maxPacket = 1024; ///< of a SuperSpeed bulk endpoint
constexpr uint8_t inDirection = 0x80;

} // namespace

// For "2-3.1" the text before the dash gives bus 2, and the loop then reads 3 and 1 into the port
// chain. Each part must start with a number, as std::stoi throws otherwise.
void placeOf(const std::string& portPath, UsbDeviceRecord& record)
{
    const auto dash = portPath.find('-');
    record.bus = static_cast<uint8_t>(std::stoi(portPath.substr(0, dash)));
    record.portChain.clear();
    for (size_t at = dash + 1; at < portPath.size();) {
        // After the last dot find() gives npos; clamping it to the length makes the final part end
        // with the string and the loop stop.
        const auto dot = std::min(portPath.find('.', at), portPath.size());
        record.portChain.push_back(static_cast<uint8_t>(std::stoi(portPath.substr(at, dot - at))));
        at = dot + 1;
    }
}

// The state of one transfer, shared by its handle and the pending queue, so that it outlives
// whichever lets go first. It can be submitted again after it completes.
struct UsbBus::Transfer {
    std::string portPath;
    // Copied from the handle that made the transfer; once the slot's number differs, submissions
    // are refused and a pending transfer ends with noDevice.
    uint64_t plugging = 0;
    uint8_t endpoint = 0;
    UsbTransfer::Done done;
    // A view of the caller's memory, not a copy: it must stay valid until the transfer has
    // completed.
    std::span<uint8_t> buffer;
    std::chrono::steady_clock::time_point deadline;
    bool inFlight = false;
    bool cancelled = false;
    // Set while the callback runs. inFlight is already false by then, so without this flag
    // waitIdle() could return under a running callback.
    bool inCallback = false;
};

namespace {

class BusTransfer final : public UsbTransfer {
public:
    BusTransfer(std::shared_ptr<UsbBus> bus, std::shared_ptr<UsbBus::Transfer> transfer)
        : m_bus(std::move(bus)), m_transfer(std::move(transfer))
    {}
    // Cancels and then blocks until the bus thread has finished with the transfer, so neither the
    // buffer nor the callback is used afterwards. Destroying a transfer inside its own callback
    // would wait for itself forever.
    ~BusTransfer() override
    {
        m_bus->cancel(m_transfer);
        m_bus->waitIdle(m_transfer);
    }
    UsbSubmit submit(std::span<uint8_t> data, std::chrono::milliseconds timeout) override
    {
        m_transfer->buffer = data;
        // The time runs from the submission, not from when the transfer reaches the head of its
        // queue. A timeout of zero means no deadline.
        m_transfer->deadline =
            timeout.count() ? std::chrono::steady_clock::now() + timeout : std::chrono::steady_clock::time_point::max();
        return m_bus->submit(m_transfer);
    }
    void cancel() override { m_bus->cancel(m_transfer); }

private:
    const std::shared_ptr<UsbBus> m_bus;
    const std::shared_ptr<UsbBus::Transfer> m_transfer;
};

class BusDevice final : public UsbDevice {
public:
    BusDevice(std::shared_ptr<UsbBus> bus, std::string portPath, uint64_t plugging)
        : m_bus(std::move(bus)), m_portPath(std::move(portPath)), m_plugging(plugging)
    {}
    // Gives back every interface this handle still holds; the handle's own address serves as the
    // owner's identity.
    ~BusDevice() override { m_bus->release(m_portPath, this); }
    bool claimInterface(uint8_t number) override { return m_bus->claim(m_portPath, m_plugging, number, this); }
    void releaseInterface(uint8_t number) override { m_bus->release(m_portPath, this, number); }
    bool clearHalt(uint8_t endpoint) override { return m_bus->clearHalt(m_portPath, m_plugging, endpoint); }
    // Changes nothing on the bus: it succeeds as long as the device that was opened is still the
    // one plugged in.
    bool reset() override { return m_bus->present(m_portPath, m_plugging); }
    std::optional<std::vector<uint8_t>> stringDescriptor(uint8_t index, uint16_t) override
    {
        // The shared pointer keeps the device alive if it is unplugged during the call, which runs
        // without the bus's lock. The language id is ignored.
        const auto function = m_bus->function(m_portPath, m_plugging);
        Bytes descriptor = function ? function->stringDescriptor(index) : Bytes{};
        return descriptor.empty() ? std::nullopt : std::optional(descriptor);
    }
    std::unique_ptr<UsbTransfer> newTransfer(uint8_t endpoint, UsbTransfer::Done done) override
    {
        auto transfer = std::make_shared<UsbBus::Transfer>();
        transfer->portPath = m_portPath;
        transfer->plugging = m_plugging;
        transfer->endpoint = endpoint;
        transfer->done = std::move(done);
        return std::make_unique<BusTransfer>(m_bus, std::move(transfer));
    }

private:
    const std::shared_ptr<UsbBus> m_bus;
    const std::string m_portPath;
    const uint64_t m_plugging;
};

} // namespace

// The thread starts inside this initialiser and uses the other members at once, which works
// because m_thread is declared last and so is constructed last.
UsbBus::UsbBus() : m_thread([this](std::stop_token stop) { run(stop); }) {}

UsbBus::~UsbBus()
{
    // Once the thread is joined no callback can run any more, so the slots can be taken apart.
    m_thread.request_stop();
    m_thread.join();
    // The devices go first, outside the lock: a camera that still streams sends until its thread is joined.
    std::unique_lock lock(m_mutex);
    std::map<std::string, Slot> slots = std::move(m_slots);
    // A moved-from map has no guaranteed content; clearing it makes a send() during the teardown
    // find no slot and answer false.
    m_slots.clear();
    lock.unlock();
    slots.clear();
}

void UsbBus::plug(const std::string& portPath, std::shared_ptr<UsbFunction> function)
{
    const std::lock_guard lock(m_mutex);
    Slot& slot = m_slots[portPath];
    slot.function = std::move(function);
    // The new number cuts off handles and transfers of the device before. Pending transfers stay
    // queued here, and the bus thread ends them with noDevice. Faults set on the port's endpoints
    // survive the plugging.
    slot.plugging = ++m_pluggings;
    slot.claims.clear();
    for (auto& [number, endpoint] : slot.endpoints) {
        endpoint.data.clear();
        endpoint.offset = 0;
        endpoint.halted = false;
    }
    // Notices are queued only while a watcher is set, so devices plugged in earlier are found
    // through list() instead. The bus thread delivers them outside the lock.
    if (m_watcher)
        m_notices.emplace_back(portPath, true);
    changed();
}

void UsbBus::unplug(const std::string& portPath)
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_slots.find(portPath);
    if (found == m_slots.end() || !found->second.function)
        return;
    // The slot itself stays, because its pending transfers must still be found and completed.
    found->second.function = nullptr;
    ++found->second.plugging;
    if (m_watcher)
        m_notices.emplace_back(portPath, false);
    changed();
}

bool UsbBus::send(const std::string& portPath, uint8_t endpoint, Bytes data, size_t backlog)
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_slots.find(portPath);
    if (found == m_slots.end() || !found->second.function)
        return false;
    // The direction bit is added here, so endpoints 0x03 and 0x83 name the same queue. setFaults()
    // and halted() take the number as given and need the full 0x83.
    Endpoint& queue = found->second.endpoints[endpoint | inDirection];
    // The check comes before the push: with a backlog of 2 a third transfer is still accepted, and
    // the fourth is refused until one is taken.
    if (queue.data.size() > backlog)
        return false;
    queue.data.push_back(std::move(data));
    changed();
    return true;
}

size_t UsbBus::waiting(const std::string& portPath, uint8_t endpoint)
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_slots.find(portPath);
    return found == m_slots.end() ? 0 : found->second.endpoints[endpoint | inDirection].data.size();
}

void UsbBus::setFaults(const std::string& portPath, uint8_t endpoint, UsbFaults faults)
{
    const std::lock_guard lock(m_mutex);
    // Replaces the whole set, so a fault left out of the new one is switched off. The slot is
    // created if needed, which lets faults be set before a device is plugged in.
    m_slots[portPath].endpoints[endpoint].faults = faults;
    changed();
}

void UsbBus::limitMemory(size_t bytes)
{
    const std::lock_guard lock(m_mutex);
    // Transfers already in flight are left alone; the limit is weighed at the next submission.
    m_memoryLimit = bytes;
}

size_t UsbBus::peakInFlight() const
{
    const std::lock_guard lock(m_mutex);
    return m_peakInFlight;
}

size_t UsbBus::refusals() const
{
    const std::lock_guard lock(m_mutex);
    return m_refusals;
}

size_t UsbBus::failures() const
{
    const std::lock_guard lock(m_mutex);
    return m_failures;
}

bool UsbBus::halted(const std::string& portPath, uint8_t endpoint)
{
    const std::lock_guard lock(m_mutex);
    return m_slots[portPath].endpoints[endpoint].halted;
}

void UsbBus::tap(Tap tap)
{
    const std::lock_guard lock(m_mutex);
    m_tap = std::move(tap);
}

std::vector<UsbDeviceRecord> UsbBus::list()
{
    const std::lock_guard lock(m_mutex);
    std::vector<UsbDeviceRecord> records;
    for (const auto& [portPath, slot] : m_slots) {
        if (!slot.function)
            continue;
        // Runs under the bus's lock, so describe() must not call back into the bus: the mutex is
        // not recursive.
        UsbDeviceRecord record = slot.function->describe();
        placeOf(portPath, record);
        // Keeps the address within 1 to 127: plugging 1 gives 2, 126 gives 127, and 127 wraps to
        // 1.
        record.address = static_cast<uint8_t>(slot.plugging % 127 + 1);
        records.push_back(std::move(record));
    }
    return records;
}

std::unique_ptr<UsbDevice> UsbBus::open(const std::string& portPath, UsbOpenFailure& failure)
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_slots.find(portPath);
    if (found == m_slots.end() || !found->second.function) {
        failure = UsbOpenFailure::absent;
        return nullptr;
    }
    if (!found->second.function->describe().mayOpen) {
        failure = UsbOpenFailure::noPermission;
        return nullptr;
    }
    failure = UsbOpenFailure::none;
    // The handle shares ownership of the bus, so the bus must itself be held by a shared_ptr, or
    // shared_from_this() throws.
    return std::make_unique<BusDevice>(shared_from_this(), portPath, found->second.plugging);
}

void UsbBus::watch(Watcher watcher)
{
    const std::lock_guard lock(m_mutex);
    m_watcher = std::move(watcher);
}

UsbSubmit UsbBus::submit(const std::shared_ptr<Transfer>& transfer)
{
    const std::lock_guard lock(m_mutex);
    if (transfer->inFlight)
        return UsbSubmit::busy;
    Slot& slot = m_slots[transfer->portPath];
    if (!slot.function || slot.plugging != transfer->plugging)
        return UsbSubmit::noDevice;
    Endpoint& endpoint = slot.endpoints[transfer->endpoint];
    // With a limit of 1000 bytes and 600 in flight, a buffer of 400 is accepted and one of 401
    // refused.
    if (endpoint.faults.refuseSubmissions || m_inFlight + transfer->buffer.size() > m_memoryLimit) {
        ++m_refusals;
        return UsbSubmit::noMemory;
    }
    m_inFlight += transfer->buffer.size();
    m_peakInFlight = std::max(m_peakInFlight, m_inFlight);
    transfer->inFlight = true;
    // Clears the mark of an earlier cancel, which would otherwise end a reused transfer at once.
    transfer->cancelled = false;
    endpoint.pending.push_back(transfer);
    changed();
    return UsbSubmit::submitted;
}

void UsbBus::cancel(const std::shared_ptr<Transfer>& transfer)
{
    const std::lock_guard lock(m_mutex);
    if (transfer->inFlight) {
        // Only marks the transfer; the bus thread completes it, so the callback still comes, with
        // status cancelled. On an idle transfer this does nothing.
        transfer->cancelled = true;
        changed();
    }
}

void UsbBus::waitIdle(const std::shared_ptr<Transfer>& transfer)
{
    std::unique_lock lock(m_mutex);
    // Must not be called on the bus thread from the transfer's own callback, as inCallback is
    // cleared only after that returns.
    m_changed.wait(lock, [&] { return !transfer->inFlight && !transfer->inCallback; });
}

bool UsbBus::clearHalt(const std::string& portPath, uint64_t plugging, uint8_t endpoint)
{
    const std::lock_guard lock(m_mutex);
    Slot& slot = m_slots[portPath];
    if (!slot.function || slot.plugging != plugging)
        return false;
    // A camera resets the endpoint on a clear and drops what it still held there, so that a stream started after it
    // begins with the camera's next frame.
    Endpoint& cleared = slot.endpoints[endpoint];
    cleared.halted = false;
    cleared.data.clear();
    cleared.offset = 0;
    changed();
    return true;
}

bool UsbBus::present(const std::string& portPath, uint64_t plugging)
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_slots.find(portPath);
    return found != m_slots.end() && found->second.function && found->second.plugging == plugging;
}

bool UsbBus::claim(const std::string& portPath, uint64_t plugging, uint8_t interface, const void* owner)
{
    const std::lock_guard lock(m_mutex);
    Slot& slot = m_slots[portPath];
    if (!slot.function || slot.plugging != plugging)
        return false;
    // try_emplace leaves an existing claim as it is, so the first owner keeps the interface, and
    // claiming it again with the same handle succeeds.
    const auto [claimed, fresh] = slot.claims.try_emplace(interface, owner);
    return fresh || claimed->second == owner;
}

void UsbBus::release(const std::string& portPath, const void* owner, std::optional<uint8_t> interface)
{
    const std::lock_guard lock(m_mutex);
    std::erase_if(m_slots[portPath].claims, [&](const auto& claim) {
        // Comparing the owner keeps a stale handle from dropping the claims of a newer one.
        // Without an interface number all claims of the owner go.
        return claim.second == owner && (!interface || claim.first == *interface);
    });
}

std::shared_ptr<UsbFunction> UsbBus::function(const std::string& portPath, uint64_t plugging)
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_slots.find(portPath);
    return found != m_slots.end() && found->second.plugging == plugging ? found->second.function : nullptr;
}

void UsbBus::run(std::stop_token stop)
{
    std::unique_lock lock(m_mutex);
    while (!stop.stop_requested()) {
        if (serveOne(lock))
            continue;
        // Nothing could be completed, so the thread sleeps until a change, a stop or the earliest
        // deadline of the pending transfers.
        auto deadline = std::chrono::steady_clock::time_point::max();
        for (const auto& [path, slot] : m_slots)
            for (const auto& [number, endpoint] : slot.endpoints)
                for (const auto& transfer : endpoint.pending)
                    deadline = std::min(deadline, transfer->deadline);
        // Read under the same lock as the failed attempt, so a change made once the wait releases
        // the lock differs from it and is not missed.
        const uint64_t seen = m_generation;
        m_changed.wait_until(lock, stop, deadline, [&] { return m_generation != seen; });
    }
}

// Expects the lock held, releases it for the tap and the callback, and returns with it held again.
// Queues may have changed meanwhile, so callers must not go on with what they found in them
// before.
void UsbBus::complete(std::unique_lock<std::mutex>& lock, const std::shared_ptr<Transfer>& transfer, UsbStatus status,
                      size_t length)
{
    Endpoint& endpoint = m_slots[transfer->portPath].endpoints[transfer->endpoint];
    std::erase(endpoint.pending, transfer);
    // The bytes and the flag are given back before the callback, which may therefore submit the
    // same transfer again.
    m_inFlight -= transfer->buffer.size();
    transfer->inFlight = false;
    transfer->inCallback = true;
    // Copied under the lock, as tap() may replace it while the call runs. The tap sees the buffer
    // before the callback can reuse it.
    const Tap tap = m_tap;
    lock.unlock();
    if (tap)
        tap(transfer->portPath, transfer->endpoint, ByteView(transfer->buffer.data(), length), status);
    transfer->done({status, length});
    lock.lock();
    transfer->inCallback = false;
    changed();
}

/// One step of the bus: a notice, or one transfer that can complete.
bool UsbBus::serveOne(std::unique_lock<std::mutex>& lock)
{
    if (!m_notices.empty()) {
        const auto [portPath, arrived] = m_notices.front();
        m_notices.pop_front();
        // The watcher set at delivery gets the notice, even if another was set when it was queued.
        const Watcher watcher = m_watcher;
        lock.unlock();
        if (watcher)
            watcher(portPath, arrived);
        lock.lock();
        return true;
    }
    const auto now = std::chrono::steady_clock::now();
    for (auto& [path, slot] : m_slots) {
        for (auto& [number, endpoint] : slot.endpoints) {
            if (endpoint.pending.empty())
                continue;
            // As the kernel discards a cancelled URB wherever it waits, without the device.
            const auto cancelled = std::ranges::find_if(endpoint.pending, [](const auto& t) { return t->cancelled; });
            // Cancelled transfers are looked for in the whole queue and before all other outcomes,
            // so data waiting on the endpoint is left for the next transfer.
            if (cancelled != endpoint.pending.end()) {
                const std::shared_ptr<Transfer> transfer = *cancelled;
                complete(lock, transfer, UsbStatus::cancelled, 0);
                return true;
            }
            const std::shared_ptr<Transfer> transfer = endpoint.pending.front();
            if (!slot.function || slot.plugging != transfer->plugging) {
                complete(lock, transfer, UsbStatus::noDevice, 0);
                return true;
            }
            if (endpoint.faults.stallNext) {
                endpoint.faults.stallNext = false;
                // From here on each transfer that reaches the head ends as stalled, until
                // clearHalt() or a new plugging lifts the halt.
                endpoint.halted = true;
            }
            if (endpoint.halted) {
                complete(lock, transfer, UsbStatus::stalled, 0);
                return true;
            }
            if (endpoint.faults.failTransfers) {
                ++m_failures;
                complete(lock, transfer, UsbStatus::failed, 0);
                return true;
            }
            if (!(number & inDirection)) {
                // Copied before the completion, since the host's callback may reuse or free the
                // buffer before the device reads it.
                const Bytes data(transfer->buffer.begin(), transfer->buffer.end());
                const std::shared_ptr<UsbFunction> function = slot.function;
                complete(lock, transfer, UsbStatus::completed, data.size());
                lock.unlock();
                // The device gets the bytes after the host's callback has returned, and without
                // the lock, because it may answer with send(), which takes it.
                function->received(number, data);
                lock.lock();
                return true;
            }
            if (!endpoint.data.empty()) {
                const Bytes& next = endpoint.data.front();
                const size_t remaining = next.size() - endpoint.offset;
                // With 3000 bytes waiting, a buffer of 2048 is filled and the next transfer gets
                // the other 952. A buffer of 1500 overflows: it keeps one packet of 1024 bytes,
                // and the rest of the device's transfer is dropped.
                const size_t fits = std::min(remaining, transfer->buffer.size());
                // A buffer that is not a whole number of packets cannot take the rest of a longer one. What fitted of
                // the packet that overflowed is then lost, which libusb leaves open.
                const bool overflow = remaining > fits && transfer->buffer.size() % maxPacket != 0;
                const size_t length = overflow ? fits / maxPacket * maxPacket : fits;
                std::memcpy(transfer->buffer.data(), next.data() + endpoint.offset, length);
                endpoint.offset += length;
                // An empty device transfer also passes here: it completes the host's transfer with
                // length 0 and leaves the queue.
                if (endpoint.offset == next.size() || overflow) {
                    endpoint.data.pop_front();
                    endpoint.offset = 0;
                }
                const std::shared_ptr<UsbFunction> function = slot.function;
                complete(lock, transfer, overflow ? UsbStatus::overflow : UsbStatus::completed, length);
                lock.unlock();
                function->taken(number);
                lock.lock();
                return true;
            }
            // Checked last, so data that is already waiting wins over a deadline that has passed.
            if (transfer->deadline <= now) {
                complete(lock, transfer, UsbStatus::timedOut, 0);
                return true;
            }
        }
    }
    return false;
}

} // namespace Sim
