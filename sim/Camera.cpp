#include "sim/Camera.h"

#include "sim/firmware/Firmware.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <thread>

namespace Sim {

namespace {

/// A recursive mutex that knows whether somebody waits for it.
class Mutex {
public:
    void lock()
    {
        ++m_waiting;
        m_mutex.lock();
        --m_waiting;
    }
    void unlock() { m_mutex.unlock(); }
    bool isWanted() const { return m_waiting != 0; }

private:
    std::recursive_mutex m_mutex;
    std::atomic<unsigned> m_waiting = 0;
};

constexpr const Socket Connector::*ListeningSockets[] = {
    &Connector::broadcasts, &Connector::control, &Connector::extendedControl, &Connector::messages, &Connector::files};

void pollUntil(std::vector<pollfd>& descriptors, Time deadline)
{
    const Time now = Clock::now();
    const int64_t wait = std::chrono::nanoseconds(std::max(deadline, now) - now).count();
    const timespec timeout{wait / 1'000'000'000, wait % 1'000'000'000};
    ppoll(descriptors.data(), descriptors.size(), deadline == Never ? nullptr : &timeout, nullptr);
}

} // namespace

/// The firmware, with the thread that runs it and the lock that guards it.
struct Camera::Parts {
    /// Holds the lock while a caller looks at the firmware.
    struct View {
        Firmware* operator->() const { return &parts.firmware; }

        Parts& parts;
        std::lock_guard<Mutex> lock{parts.mutex};
    };

    /// The same for a change, which the thread and the waiters must then hear of.
    struct Change : View {
        ~Change()
        {
            eventfd_write(parts.wake.get(), 1);
            parts.changed.notify_all();
        }
    };

    Parts(Link& link, CameraConfig config) : firmware(std::move(config))
    {
        firmware.board.plugInto(link);
        thread = std::thread([this] { run(); });
        pthread_setname_np(thread.native_handle(), "SimCamera");
    }

    void stop()
    {
        stopping = true;
        eventfd_write(wake.get(), 1);
        thread.join();
    }

    View view() { return {*this}; }
    Change change() { return {{*this}}; }

    void run();
    void receive(const Connector& connector, ControlChannel::Origin origin);

    Mutex mutex;
    std::condition_variable_any changed;
    Firmware firmware;
    Descriptor wake{checked(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK), "eventfd")};
    std::atomic<bool> stopping = false;

    // The thread's own, but held here rather than on its stack: a process can end while the thread runs, and a leak
    // checker that cannot stop the thread then does not see its stack.
    std::vector<std::shared_ptr<const Connector>>
        polled;                      ///< a copy, which keeps the sockets open while they are polled
    std::vector<pollfd> descriptors; ///< of the polled sockets, then of the wake

    std::thread thread;
};

void Camera::Parts::run()
{
    std::unique_lock lock(mutex);
    while (!stopping) {
        Time deadline = firmware.run();
        changed.notify_all();

        // Even if the address changes while they are polled.
        polled = firmware.board.connectors;
        descriptors.clear();
        for (const auto& connector : polled) {
            for (const auto socket : ListeningSockets)
                descriptors.push_back({((*connector).*socket).fd(), POLLIN});
        }
        descriptors.push_back({wake.get(), POLLIN});

        // At full speed this thread would take the lock again before any waiter has woken.
        if (mutex.isWanted())
            deadline = std::max(deadline, Clock::now() + std::chrono::microseconds(1));
        lock.unlock();
        pollUntil(descriptors, deadline);
        lock.lock();

        const pollfd* result = descriptors.data();
        for (size_t i = 0; i < polled.size(); ++i) {
            for (const auto socket : ListeningSockets) {
                if (result++->revents != 0)
                    receive(*polled[i], {i, socket});
            }
        }
        if (eventfd_t count = 0; result->revents != 0)
            eventfd_read(wake.get(), &count);
    }
}

void Camera::Parts::receive(const Connector& connector, ControlChannel::Origin origin)
{
    // Bounded, so that a flood of commands cannot hold up the stream.
    constexpr int MostAtOnce = 64;
    for (int i = 0; i < MostAtOnce; ++i) {
        const auto datagram = (connector.*origin.socket).receive({});
        if (!datagram)
            return;
        if (!firmware.board.isOnline())
            continue;
        if (origin.socket == &Connector::messages)
            firmware.messages.receive(*datagram);
        else if (origin.socket == &Connector::files)
            firmware.upgrader.receive(*datagram);
        else
            firmware.control.receive(origin, *datagram);
    }
}

Camera::Camera(Link& link, CameraConfig config) : m_parts(std::make_unique<Parts>(link, std::move(config))) {}

Camera::~Camera()
{
    // Before the pointer goes: a script that is running may still call back.
    m_parts->stop();
}

const CameraConfig& Camera::config() const
{
    return m_parts->firmware.board.config;
}

std::string Camera::address() const
{
    return dotted(peek(Reg::CurrentAddress));
}

std::string Camera::mac() const
{
    const Bytes bytes = Writer().u64(config().mac).take();
    char text[18];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", bytes[2], bytes[3], bytes[4], bytes[5], bytes[6],
                  bytes[7]);
    return text;
}

void Camera::plugInto(Link& link)
{
    m_parts->change()->board.plugInto(link);
}

void Camera::setSilent(bool silent)
{
    const auto firmware = m_parts->change();
    firmware->stream.flush();
    firmware->board.silent = silent;
}

void Camera::restart(std::chrono::milliseconds downFor)
{
    m_parts->change()->restart(downFor);
}

uint32_t Camera::peek(uint32_t address) const
{
    return get32(peek(address, 4), 0);
}

Bytes Camera::peek(uint32_t address, size_t size) const
{
    const auto firmware = m_parts->view();
    if (address == Reg::PayloadSize || address == Reg::AcquisitionStatus)
        firmware->sensor.refreshStatus();
    return firmware->board.memory.get(address, size);
}

void Camera::poke(uint32_t address, uint32_t value)
{
    m_parts->change()->board.memory.set32(address, value);
}

void Camera::poke(uint32_t address, ByteView bytes)
{
    m_parts->change()->board.memory.set(address, bytes);
}

void Camera::pokeText(uint32_t address, const std::string& text)
{
    m_parts->change()->board.memory.setText(address, text, text.size() + 1);
}

uint16_t Camera::write(uint32_t address, uint32_t value)
{
    return m_parts->change()->board.memory.write({address, Writer().u32(value).take()});
}

void Camera::define(Region region)
{
    m_parts->change()->board.memory.define(std::move(region));
}

std::vector<Command> Camera::commands() const
{
    const auto firmware = m_parts->view();
    return {firmware->control.log().commands.begin(), firmware->control.log().commands.end()};
}

std::vector<Command> Camera::commands(uint16_t code) const
{
    const auto firmware = m_parts->view();
    std::vector<Command> matching;
    std::ranges::copy_if(firmware->control.log().commands, std::back_inserter(matching),
                         [&](const Command& command) { return command.code == code; });
    return matching;
}

std::vector<Write> Camera::writes() const
{
    const auto firmware = m_parts->view();
    return {firmware->control.log().writes.begin(), firmware->control.log().writes.end()};
}

std::vector<uint32_t> Camera::writesTo(uint32_t address) const
{
    const auto firmware = m_parts->view();
    std::vector<uint32_t> values;
    for (const Write& write : firmware->control.log().writes) {
        if (write.address == address)
            values.push_back(write.value());
    }
    return values;
}

std::vector<ResendRequest> Camera::resendRequests() const
{
    std::vector<ResendRequest> requests;
    for (const Command& command : commands(Code::PacketResend))
        requests.push_back(parseResendRequest(command));
    return requests;
}

void Camera::clearLog()
{
    m_parts->change()->control.log() = {};
}

Bytes Camera::firmwareImage() const
{
    return m_parts->view()->upgrader.image();
}

Counters Camera::counters() const
{
    return m_parts->view()->board.counters;
}

bool Camera::isControlled() const
{
    return m_parts->view()->control.isControlled();
}

bool Camera::isAcquiring() const
{
    return m_parts->view()->sensor.isAcquiring();
}

bool Camera::waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_parts->mutex);
    return m_parts->changed.wait_for(lock, timeout, condition);
}

bool Camera::sendFrames(unsigned count)
{
    Firmware& firmware = m_parts->firmware;
    std::unique_lock lock(m_parts->mutex);
    if (!firmware.stream.isOpen())
        return false;
    const uint64_t target = firmware.board.counters.framesSent + firmware.stream.isBusy() + count;
    m_parts->change()->sensor.orderFrames(count);
    m_parts->changed.wait(lock, [&] {
        return firmware.board.counters.framesSent >= target ||
               (!firmware.sensor.hasOrders() && !firmware.stream.isBusy());
    });
    return true;
}

void Camera::pulseLine(unsigned line)
{
    m_parts->change()->sensor.trigger(line);
}

void Camera::setNextBlockId(uint64_t blockId)
{
    m_parts->change()->stream.setNextBlockId(blockId);
}

void Camera::setFrameHook(std::function<void(Frame&)> hook)
{
    m_parts->change()->sensor.setFrameHook(std::move(hook));
}

bool Camera::sendOnStreamChannel(ByteView datagram)
{
    return m_parts->change()->stream.sendRaw(datagram);
}

bool Camera::sendEvent(const Event& event)
{
    return sendEvents({event});
}

bool Camera::sendEvents(const std::vector<Event>& events, bool extendedIds, const Tamper& tamper)
{
    return m_parts->change()->messages.send(events, extendedIds, tamper);
}

void Camera::setCommandScript(CommandScript script)
{
    m_parts->change()->control.setScript(std::move(script));
}

void Camera::setPacketScript(PacketScript script)
{
    m_parts->change()->stream.setScript(std::move(script));
}

void Camera::setPacketFaults(std::vector<PacketFault> table)
{
    setPacketScript([rows = std::move(table)](const Packet& packet) {
        for (const PacketFault& row : rows) {
            const bool blockMatches = row.blockId == PacketFault::AnyBlock || row.blockId == packet.blockId;
            const bool packetMatches = row.packetId == PacketFault::AnyPacket || row.packetId == packet.id ||
                                       (row.packetId == PacketFault::Trailer && packet.isTrailer());
            if (blockMatches && packetMatches && (row.resentToo || !packet.resent))
                return row.fate;
        }
        return Fate{};
    });
}

void Camera::setPacketLoss(double probability, uint32_t seed)
{
    m_parts->change()->stream.setLoss(probability, seed);
}

} // namespace Sim
