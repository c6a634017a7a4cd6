/*
 * Receives a camera's event packets into buffers that belong to the client. start() checks the
 * ring and puts one transfer on each buffer; completed() writes a record in front of an arrived
 * packet and queues the buffer's index, which next() turns into an address. queue() submits that
 * buffer again. One mutex guards the state they share, and it is let go around calls that create
 * transfers or clear a halt.
 */
#include "transport/usb3/driver/MessageEngine.h"

#include "qxsdk/driver/u3v_.h"
#include "transport/common/driver/DeviceRequest.h"
#include "transport/usb3/driver/DriverProtocol.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

namespace Korva::KRGenTL {

using namespace Platform;
using namespace std::chrono_literals;
namespace Ring = U3vDriver::MessageRing;

namespace {

// Copies byte by byte, so a field needs no particular alignment in the client's memory.
template <class Value>
Value fieldAt(const uint8_t* base, uint32_t offset)
{
    Value value;
    std::memcpy(&value, base + offset, sizeof value);
    return value;
}

} // namespace

CMessageEngine::CMessageEngine(UsbDevice& device, uint8_t endpoint) : m_device(device), m_endpoint(endpoint) {}

CMessageEngine::~CMessageEngine()
{
    stop();
}

RequestResult CMessageEngine::start(uint64_t ring, uint32_t size)
{
    auto* const base = pointerAt<uint8_t>(ring);
    if (!base || size < Ring::Entries || fieldAt<uint32_t>(base, Ring::TotalSize) != size)
        return RequestResult::refused;
    const uint32_t count = fieldAt<uint32_t>(base, Ring::Count);
    // Ties the header's count to the size, since the loop below reads as many entries as the count
    // says.
    if (count == 0 || Ring::ringSize(count) != size)
        return RequestResult::refused;
    std::vector<Buffer> buffers;
    for (uint32_t index = 0; index < count; ++index) {
        const uint8_t* entry = base + Ring::Entries + Ring::EntrySize * index;
        const uint32_t bytes = fieldAt<uint32_t>(entry, Ring::EntryBufferSize);
        auto* const record = pointerAt<uint8_t>(fieldAt<uint64_t>(entry, Ring::EntryBuffer));
        // The packet goes behind the record, so a buffer needs at least one byte beyond
        // PacketOffset.
        if (!record || bytes <= Ring::PacketOffset)
            return RequestResult::refused;
        buffers.push_back({record, bytes});
    }
    std::unique_lock lock(m_mutex);
    if (m_running)
        return RequestResult::refused;
    lock.unlock();
    auto transfers =
        m_device.newTransfers(m_endpoint, count, [this](size_t index, UsbCompletion done) { completed(index, done); });
    if (transfers.empty())
        return RequestResult::failed;
    m_device.clearHalt(m_endpoint);
    lock.lock();
    m_ring = base;
    m_buffers = std::move(buffers);
    m_transfers = std::move(transfers);
    m_filled.clear();
    m_idle.clear();
    // Set before the loop, because submit() does nothing while the engine is not running.
    m_running = true;
    m_gone = m_halted = false;
    for (size_t index = 0; index < count; ++index)
        submit(index);
    return RequestResult::done;
}

// Called with m_mutex held, as it changes m_pending and m_gone.
void CMessageEngine::submit(size_t index)
{
    if (!m_running || m_gone)
        return;
    Buffer& buffer = m_buffers[index];
    const UsbSubmit result =
        m_transfers[index]->submit({buffer.record + Ring::PacketOffset, buffer.size - Ring::PacketOffset}, 0ms);
    if (result == UsbSubmit::submitted)
        ++m_pending;
    else if (result == UsbSubmit::noDevice)
        m_gone = true;
}

/// The client reads the ring's counters while the engine writes them.
void CMessageEngine::count(uint32_t offset)
{
    std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(m_ring + offset)).fetch_add(1);
}

void CMessageEngine::completed(size_t index, UsbCompletion completion)
{
    const std::lock_guard lock(m_mutex);
    // A resubmission below raises it again under the same lock: with four pending it goes to three
    // and back to four, and stop() never sees the dip.
    --m_pending;
    if (completion.status == UsbStatus::noDevice)
        m_gone = true;
    if (completion.status == UsbStatus::completed && completion.length > 0 && m_running) {
        U3VMsgRecord record{};
        record.packetOffset = Ring::PacketOffset;
        record.packetLength = static_cast<uint32_t>(completion.length);
        std::memcpy(m_buffers[index].record, &record, sizeof record);
        // Stays set through m_filled and the client's use, until queue() clears it.
        m_buffers[index].out = true;
        count(Ring::EventReceived);
        m_filled.push_back(index);
    } else if (completion.status == UsbStatus::failed || completion.status == UsbStatus::stalled) {
        // Taken back by the next fetch, which clears a halt first: a link that keeps failing must not spin here.
        count(Ring::LostPacketEvent);
        m_idle.push_back(index);
        m_halted = m_halted || completion.status == UsbStatus::stalled;
    } else if (completion.status != UsbStatus::cancelled) {
        // An empty packet, for one, holds nothing to hand out, so its buffer goes straight back;
        // submit() ignores the call after a stop or the device's loss.
        submit(index);
    }
    m_changed.notify_all();
}

RequestResult CMessageEngine::next(uint64_t& record, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    if (m_halted && m_running && !m_gone) {
        // Reset before the lock is released, so a stall reported during the clearing sets it again
        // for the next fetch.
        m_halted = false;
        lock.unlock();
        m_device.clearHalt(m_endpoint);
        lock.lock();
    }
    for (const size_t index : std::exchange(m_idle, {}))
        submit(index);
    // A stop ends the wait early and gives timedOut too, even if filled buffers are left.
    if (!m_changed.wait_for(lock, timeout, [this] { return !m_filled.empty() || !m_running; }) || !m_running)
        return RequestResult::timedOut;
    record = addressOf(m_buffers[m_filled.front()].record);
    m_filled.pop_front();
    return RequestResult::done;
}

RequestResult CMessageEngine::queue(uint64_t record)
{
    const std::lock_guard lock(m_mutex);
    for (size_t index = 0; index < m_buffers.size(); ++index) {
        Buffer& buffer = m_buffers[index];
        if (addressOf(buffer.record) != record || !buffer.out)
            continue;
        // Still waiting for next(), so not the client's to return. With m_filled at {2, 0}, next()
        // hands out 2; then 2 is accepted and 0 refused.
        if (std::ranges::find(m_filled, index) != m_filled.end())
            return RequestResult::refused;
        buffer.out = false;
        submit(index);
        return RequestResult::done;
    }
    return RequestResult::refused;
}

void CMessageEngine::stop()
{
    std::unique_lock lock(m_mutex);
    // Comes first, so completions of the cancelled transfers submit nothing new.
    m_running = false;
    for (const auto& transfer : m_transfers)
        transfer->cancel();
    // The wait releases the mutex that completed() needs to count down. Until zero, a transfer may
    // still write into the client's memory.
    m_changed.wait(lock, [this] { return m_pending == 0; });
    // Wakes a waiting next() even when nothing was pending and so no completion did.
    m_changed.notify_all();
    m_filled.clear();
    m_buffers.clear();
    m_ring = nullptr;
    auto transfers = std::move(m_transfers);
    lock.unlock();
    // Destroyed without the lock, which a completion still running could need.
    transfers.clear();
}

bool CMessageEngine::running() const
{
    const std::lock_guard lock(m_mutex);
    return m_running;
}

} // namespace Korva::KRGenTL
