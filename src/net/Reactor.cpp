#include "net/Reactor.h"

#include "foundation/utils/Contain.h"
#include "qxsdk/net/NetHandler.h"

#include <algorithm>
#include <cerrno>
#include <climits>

namespace BQX {

using Korva::Platform::never;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t mostSockets = 8192;
constexpr uint8_t lastGeneration = 127;
constexpr auto pauseAfterFailure = 20ms;
/// Keeps a timer of period 0 from spinning.
constexpr auto shortestPeriod = 1ms;

struct EventKind {
    uint32_t mask;
    short pollEvent;
    int (CNetHandler::*onReady)(int);
    int (CNetHandler::*onTimeout)(int);
};

/// In the order in which they are served.
constexpr std::array<EventKind, 3> eventKinds = {{
    {CNetHandler::EXCEPT_MASK, POLLPRI, &CNetHandler::handle_exception, &CNetHandler::handle_exception_timeout},
    {CNetHandler::WRITE_MASK, POLLOUT, &CNetHandler::handle_output, &CNetHandler::handle_output_timeout},
    {CNetHandler::READ_MASK, POLLIN, &CNetHandler::handle_input, &CNetHandler::handle_input_timeout},
}};

/// An error or a hang-up cannot be masked, so somebody must be told: the reader and the writer, or else the one who
/// waits for exceptions.
bool isReady(const EventKind& kind, const pollfd& polled)
{
    const bool hearsErrors = kind.pollEvent != POLLPRI || polled.events == POLLPRI;
    return (polled.revents & (kind.pollEvent | (hearsErrors ? POLLERR | POLLHUP : 0))) != 0;
}

int millisecondsUntil(Korva::Platform::Deadline deadline)
{
    if (deadline == never)
        return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::clamp<int64_t>(left.count(), 0, INT_MAX));
}

} // namespace

void Reactor::Timeout::start(Milliseconds newLength)
{
    length = std::max(newLength, 0ms);
    deadline = length > 0ms ? Clock::now() + length : never;
}

void Reactor::open()
{
    const Lock lock(m_mutex);
    m_wake.emplace();
    m_running = true;
}

void Reactor::run()
{
    Lock lock(m_mutex);
    m_thread = std::this_thread::get_id();
    while (m_running) {
        waitForEvents(lock);
        for (const pollfd& polled : m_polled)
            serveSocket(polled, lock);
        serveTimers(lock);
        serveMessages(lock);
        serveCloses(lock);
    }
    m_thread = {};
}

void Reactor::requestStop()
{
    const Lock lock(m_mutex);
    m_running = false;
    wake();
}

void Reactor::close()
{
    const Lock lock(m_mutex);
    for (Slot& slot : m_slots)
        slot.state = State::free;
    m_sockets.clear();
    m_timers.clear();
    m_messages.clear();
    m_closes.clear();
    m_wake.reset();
}

int Reactor::addObject(CNetHandler* handler)
{
    const Lock lock(m_mutex);
    for (uint16_t index = m_lastSlot + 1; m_running && index != m_lastSlot; ++index) {
        if (index >= m_slots.size())
            m_slots.resize(index + 1);
        Slot& slot = m_slots[index];
        if (slot.state != State::free)
            continue;
        slot = {handler, static_cast<uint8_t>(slot.generation % lastGeneration + 1), State::open};
        m_lastSlot = index;
        return slot.generation << 24 | index << 8 | static_cast<int>(m_threadIndex);
    }
    return 0;
}

bool Reactor::closeObject(int id)
{
    Lock lock(m_mutex);
    if (!isIn(State::open, id))
        return false;
    m_closes.push_back(id);
    wake();
    endEvents(id, State::closing, lock);
    return true;
}

bool Reactor::removeObject(int id)
{
    Lock lock(m_mutex);
    if (!slotOf(id))
        return false;
    endEvents(id, State::free, lock);
    if (std::this_thread::get_id() != m_thread)
        m_progress.wait(lock, [&] { return m_calledObject != id; });
    return true;
}

bool Reactor::watch(int id, int handle, uint32_t mask, Milliseconds timeout)
{
    const Lock lock(m_mutex);
    if (!isIn(State::open, id) || (mask & CNetHandler::ALL_MASK) == 0 ||
        (m_sockets.size() >= mostSockets && !m_sockets.contains(handle)))
        return false;

    const auto [entry, isNew] = m_sockets.try_emplace(handle);
    Socket& socket = entry->second;
    if (isNew)
        socket.firstWait = m_waits + 1;
    socket.owner = id;
    socket.mask |= mask & CNetHandler::ALL_MASK;
    for (size_t i = 0; i < eventKinds.size(); ++i) {
        if (mask & eventKinds[i].mask)
            socket.timeouts[i].start(timeout);
    }
    wake();
    return true;
}

bool Reactor::unwatch(int id, int handle, uint32_t mask)
{
    Lock lock(m_mutex);
    const auto entry = m_sockets.find(handle);
    if (!isIn(State::open, id) || entry == m_sockets.end())
        return false;
    entry->second.mask &= ~mask;
    if (entry->second.mask == 0) {
        m_sockets.erase(entry);
        releaseDescriptors(lock);
    }
    return true;
}

std::optional<int> Reactor::addTimer(int id, Milliseconds period)
{
    const Lock lock(m_mutex);
    if (!isIn(State::open, id))
        return std::nullopt;
    m_lastTimerId = m_lastTimerId % INT_MAX + 1;
    m_timers.emplace(Clock::now() + period, Timer{id, m_lastTimerId, std::max(period, shortestPeriod)});
    wake();
    return m_lastTimerId;
}

bool Reactor::removeTimer(int id, int timerId)
{
    const Lock lock(m_mutex);
    return std::erase_if(m_timers, [&](const auto& entry) {
               return entry.second.owner == id && entry.second.id == timerId;
           }) != 0;
}

bool Reactor::post(const Message& message)
{
    const Lock lock(m_mutex);
    if (!isIn(State::open, message.destination))
        return false;
    m_messages.push_back(message);
    wake();
    return true;
}

Reactor::Slot* Reactor::slotOf(int id)
{
    const size_t index = id >> 8 & 0xFFFF;
    return id != 0 && index < m_slots.size() && m_slots[index].generation == id >> 24 ? &m_slots[index] : nullptr;
}

bool Reactor::isIn(State state, int id)
{
    const Slot* const slot = slotOf(id);
    return slot && slot->state == state;
}

void Reactor::endEvents(int id, State next, Lock& lock)
{
    slotOf(id)->state = next;
    std::erase_if(m_timers, [id](const auto& entry) { return entry.second.owner == id; });
    if (std::erase_if(m_sockets, [id](const auto& entry) { return entry.second.owner == id; }) != 0)
        releaseDescriptors(lock);
}

void Reactor::wake()
{
    if (m_waiting)
        m_wake->set();
}

/// The system keeps a socket that is being polled, and its port, even when it is closed.
void Reactor::releaseDescriptors(Lock& lock)
{
    wake();
    m_progress.wait(lock, [this, current = m_waits] { return !m_waiting || m_waits != current; });
}

template <class Callback>
int Reactor::call(int id, Lock& lock, Callback&& callback)
{
    CNetHandler& handler = *slotOf(id)->handler;
    int result = -1;
    m_calledObject = id;
    lock.unlock();
    Korva::containExceptions("network callback", [&] { result = callback(handler); });
    lock.lock();
    m_calledObject = 0;
    m_progress.notify_all();
    return result;
}

void Reactor::waitForEvents(Lock& lock)
{
    Deadline deadline = m_timers.empty() ? never : m_timers.begin()->first;
    if (!m_messages.empty() || !m_closes.empty())
        deadline = Clock::now();

    m_polled.clear();
    for (const auto& [handle, socket] : m_sockets) {
        pollfd& polled = m_polled.emplace_back(pollfd{handle, 0, 0});
        for (size_t i = 0; i < eventKinds.size(); ++i) {
            if (socket.mask & eventKinds[i].mask) {
                polled.events |= eventKinds[i].pollEvent;
                deadline = std::min(deadline, socket.timeouts[i].deadline);
            }
        }
    }
    m_polled.push_back({m_wake->fd(), POLLIN, 0});

    ++m_waits;
    m_waiting = true;
    lock.unlock();
    if (::poll(m_polled.data(), m_polled.size(), millisecondsUntil(deadline)) < 0 && errno != EINTR)
        std::this_thread::sleep_for(pauseAfterFailure);
    lock.lock();
    m_waiting = false;
    m_waitEnded = Clock::now();
    m_progress.notify_all();

    if (m_polled.back().revents != 0)
        m_wake->clear();
    m_polled.pop_back();
}

void Reactor::serveSocket(const pollfd& polled, Lock& lock)
{
    // Every callback may have changed the map.
    const auto find = [&]() -> Socket* {
        const auto entry = m_sockets.find(polled.fd);
        return entry != m_sockets.end() && entry->second.firstWait <= m_waits ? &entry->second : nullptr;
    };

    // Closed without being removed.
    if ((polled.revents & POLLNVAL) != 0 && find())
        m_sockets.erase(polled.fd);

    for (size_t i = 0; i < eventKinds.size(); ++i) {
        const EventKind& kind = eventKinds[i];
        const Socket* const socket = find();
        if (!socket || (socket->mask & kind.mask) == 0)
            continue;
        const bool ready = isReady(kind, polled);
        if (!ready && socket->timeouts[i].deadline > m_waitEnded)
            continue;

        const int result = call(socket->owner, lock, [&](CNetHandler& handler) {
            return (handler.*(ready ? kind.onReady : kind.onTimeout))(polled.fd);
        });
        if (Socket* const still = find())
            still->timeouts[i].start(result == 0 ? still->timeouts[i].length : Milliseconds(result));
    }
}

void Reactor::serveTimers(Lock& lock)
{
    const Deadline now = Clock::now();
    while (!m_timers.empty() && m_timers.begin()->first < now) {
        // It stays listed during its callback, so that it can be destroyed meanwhile.
        auto [due, timer] = std::pair<Deadline, Timer>(*m_timers.begin());
        const int timerId = timer.id;
        const int result =
            call(timer.owner, lock, [=](CNetHandler& handler) { return handler.handle_timeout(timerId); });

        const auto listed = std::ranges::find(m_timers, timerId, [](const auto& entry) { return entry.second.id; });
        if (listed == m_timers.end())
            continue;
        m_timers.erase(listed);
        if (result < 0)
            continue;
        if (result > 0)
            timer.period = Milliseconds(result);
        const Deadline later = Clock::now();
        m_timers.emplace((due + timer.period < later ? later : due) + timer.period, timer);
    }
}

void Reactor::serveMessages(Lock& lock)
{
    for (const Message& message : std::exchange(m_messages, {})) {
        if (isIn(State::open, message.destination)) {
            call(message.destination, lock, [&](CNetHandler& handler) {
                return handler.handle_message(message.source, message.code, message.data);
            });
        }
    }
}

void Reactor::serveCloses(Lock& lock)
{
    for (const int id : std::exchange(m_closes, {})) {
        if (isIn(State::closing, id))
            call(id, lock, [](CNetHandler& handler) { return handler.handle_close(); });
        if (Slot* const slot = slotOf(id))
            slot->state = State::free;
    }
}

} // namespace BQX
