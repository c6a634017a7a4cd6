#include "transport/usb3/driver/StreamEngine.h"

#include "foundation/utils/ByteReader.h"
#include "log/Log.h"
#include "qxsdk/driver/u3v_.h"
#include "transport/usb3/StreamPacket.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

namespace Korva::KRGenTL {
namespace {

using namespace Platform;
using namespace U3vDriver;
using namespace std::chrono_literals;

/// After the kernel refused a submission, or a transfer failed, the next try waits this long.
constexpr auto refusalPause = 100ms;

bool begins(const uint8_t* data, size_t length, uint32_t magic)
{
    return length >= sizeof magic && ByteReader(data, sizeof magic).le32() == magic;
}

} // namespace

CStreamEngine::CStreamEngine(UsbDevice& device, uint8_t endpoint, std::shared_ptr<CFramePool> pool)
    : m_device(device), m_endpoint(endpoint), m_pool(std::move(pool))
{}

CStreamEngine::~CStreamEngine()
{
    stop();
}

RequestResult CStreamEngine::start(const StreamStart& setup)
{
    if (setup.buffers.empty() || setup.transferSize % Layout::PayloadOffset != 0)
        return RequestResult::refused;
    std::unique_lock lock(m_mutex);
    if (m_running)
        return RequestResult::refused;

    m_steps.clear();
    m_steps.push_back({Layout::LeaderOffset, Layout::LeaderRoom});
    uint64_t offset = Layout::PayloadOffset;
    for (uint32_t index = 0; index < setup.transferCount; ++index, offset += setup.transferSize)
        m_steps.push_back({offset, setup.transferSize});
    for (const uint32_t size : {setup.finalTransfer1, setup.finalTransfer2}) {
        if (size)
            m_steps.push_back({offset, size});
        offset += size;
    }
    const uint64_t trailer = Layout::PayloadOffset + Layout::payloadRoom(offset - Layout::PayloadOffset);
    // The camera is told the final transfers' sizes as they are, but the host asks for whole packets in the last one:
    // an IN transfer that is not a whole number of packets overflows when the camera pads its last packet, and then
    // what it held may be lost.
    if (Step& last = m_steps.back(); m_steps.size() > 1)
        last.size = static_cast<uint32_t>(std::min(Layout::payloadRoom(last.size), trailer - last.offset));
    m_steps.push_back({trailer, Layout::TrailerRoom});
    m_expectedPayload = offset - Layout::PayloadOffset;
    m_fixedLength = !variableLength(setup.grabModel);
    lock.unlock();

    auto transfers = m_device.newTransfers(m_endpoint, m_steps.size(),
                                           [this](size_t index, UsbCompletion done) { completed(index, done); });
    if (transfers.empty())
        return RequestResult::failed;
    // A camera pulled out while it streamed may come back with its endpoint halted.
    m_device.clearHalt(m_endpoint);

    lock.lock();
    m_transfers = std::move(transfers);
    m_running = true;
    m_gone = m_halted = false;
    m_refusalLogged = false;
    m_retryAt = {};
    beginFrame(lock);
    return RequestResult::done;
}

void CStreamEngine::stop()
{
    std::unique_lock lock(m_mutex);
    m_running = false;
    cancelRest(0);
    m_changed.wait(lock, [this] { return m_pending == 0; });
    m_current = nullptr;
    std::vector<std::unique_ptr<UsbTransfer>> transfers = std::move(m_transfers);
    m_changed.notify_all();
    lock.unlock();
    transfers.clear(); // waits for a completion that is still running
}

bool CStreamEngine::running() const
{
    const std::lock_guard lock(m_mutex);
    return m_running;
}

bool CStreamEngine::gone() const
{
    const std::lock_guard lock(m_mutex);
    return m_gone;
}

/// Takes the next free buffer for a frame, and submits its first transfers.
void CStreamEngine::beginFrame(std::unique_lock<std::mutex>&)
{
    if (!m_running || m_gone || m_halted || m_current || std::chrono::steady_clock::now() < m_retryAt)
        return;
    {
        const std::lock_guard pool(m_pool->mutex);
        if (m_pool->free.empty())
            return;
        m_current = m_pool->free.front();
        m_pool->free.pop_front();
    }
    m_leaderSeen = m_broken = m_payloadCut = false;
    m_trailerStep.reset();
    m_leaderLength = m_trailerLength = 0;
    m_payloadBytes = 0;
    m_frameStart = std::chrono::steady_clock::now();
    m_pending = 0;
    m_nextStep = 0;
    m_inFlightBytes = 0;
    submitSteps();
    if (m_pending == 0 && frameEnded()) {
        const std::lock_guard pool(m_pool->mutex);
        m_pool->free.push_front(std::exchange(m_current, nullptr));
        m_pool->touched();
    }
}

/// Submits the current frame's next transfers while they fit the budget; the first always goes. A refusal of the
/// kernel's is tried again at the next completion, or after a pause when none is under way.
void CStreamEngine::submitSteps()
{
    while (m_running && !frameEnded()) {
        const Step& step = m_steps[m_nextStep];
        if (m_pending > 0 && m_inFlightBytes + step.size > InFlightBudget)
            return;
        const UsbSubmit result = m_transfers[m_nextStep]->submit(MutableBytes(m_current + step.offset, step.size), 0ms);
        if (result == UsbSubmit::submitted) {
            ++m_pending;
            ++m_nextStep;
            m_inFlightBytes += step.size;
            continue;
        }
        if (result == UsbSubmit::noMemory) {
            ++m_counters.refusedSubmissions;
            if (!std::exchange(m_refusalLogged, true))
                QX_LOG_ERROR(
                    "the kernel refused memory for USB transfers: raise usbfs_memory_mb (docs/usb3-vision.md)");
            if (m_pending == 0)
                m_retryAt = std::chrono::steady_clock::now() + refusalPause;
            return;
        }
        m_gone = result == UsbSubmit::noDevice;
        m_broken = true;
        m_retryAt = std::chrono::steady_clock::now() + refusalPause;
        cancelRest(0);
        return;
    }
}

/// Whether the current frame takes no further transfer.
bool CStreamEngine::frameEnded() const
{
    return m_broken || m_trailerStep || m_nextStep == m_steps.size();
}

void CStreamEngine::cancelRest(size_t after)
{
    for (size_t index = after; index < m_transfers.size(); ++index)
        m_transfers[index]->cancel();
}

void CStreamEngine::completed(size_t index, UsbCompletion completion)
{
    std::unique_lock lock(m_mutex);
    --m_pending;
    m_inFlightBytes -= m_steps[index].size;
    const uint8_t* data = m_current + m_steps[index].offset;
    const size_t length = completion.length;
    const bool arrived = completion.status == UsbStatus::completed || completion.status == UsbStatus::overflow;
    if (completion.status == UsbStatus::noDevice)
        m_gone = true;
    if (completion.status == UsbStatus::stalled)
        m_halted = true;
    // A link that keeps failing would otherwise take the next frame's transfers back at once, in a loop.
    if (completion.status == UsbStatus::failed || completion.status == UsbStatus::timedOut)
        m_retryAt = std::chrono::steady_clock::now() + refusalPause;
    if (m_broken || !arrived) {
        if (completion.status != UsbStatus::cancelled && !m_broken) {
            m_broken = true;
            cancelRest(index + 1);
        }
    } else if (index == 0) {
        m_leaderSeen = begins(data, length, U3vStream::LeaderMagic);
        m_leaderLength = length;
        if (!m_leaderSeen) {
            m_broken = true; // not the start of a frame: try again from the next transfer
            cancelRest(1);
        }
    } else if (!m_trailerStep) {
        const bool last = index + 1 == m_steps.size();
        if (begins(data, length, U3vStream::TrailerMagic) && (length < m_steps[index].size || last)) {
            m_trailerStep = index;
            m_trailerLength = length;
            cancelRest(index + 1);
        } else if (last || begins(data, length, U3vStream::LeaderMagic)) {
            m_broken = true;
            cancelRest(index + 1);
        } else if (m_payloadCut) {
            // The bytes after a short transfer do not lie where the camera sent them.
            m_broken = true;
            cancelRest(index + 1);
        } else {
            m_payloadBytes += length;
            m_payloadCut = length < m_steps[index].size;
        }
    }
    if (!m_gone && std::chrono::steady_clock::now() >= m_retryAt)
        submitSteps();
    if (m_pending == 0 && (frameEnded() || !m_running || m_gone))
        finishFrame(lock);
}

void CStreamEngine::finishFrame(std::unique_lock<std::mutex>& lock)
{
    uint8_t* const buffer = std::exchange(m_current, nullptr);
    if (!m_leaderSeen || !m_running) {
        const std::lock_guard pool(m_pool->mutex);
        m_pool->free.push_front(buffer);
        m_pool->touched();
    } else {
        U3VBufferRecord record{};
        record.leaderOffset = Layout::LeaderOffset;
        // Only the bytes that came: the rest of the room holds an earlier frame's.
        record.leaderSize = static_cast<uint32_t>(std::min<size_t>(m_leaderLength, Layout::LeaderRoom));
        record.payloadOffset = Layout::PayloadOffset;
        record.payloadSize = static_cast<uint32_t>(m_payloadBytes);
        const bool whole = m_trailerStep && !m_broken && !isShort(buffer);
        if (m_trailerStep) {
            record.trailerOffset = static_cast<uint32_t>(m_steps[*m_trailerStep].offset);
            record.trailerSize = static_cast<uint32_t>(std::min<size_t>(m_trailerLength, U3vStream::MaxTrailerSize));
        }
        record.status = whole ? 0 : IncompleteFrame;
        if (const auto leader = U3vStream::parseLeader(Bytes(buffer + Layout::LeaderOffset, Layout::LeaderRoom))) {
            record.blockId = leader->blockId;
            record.timeStamp = leader->timestamp;
        }
        record.receiveTime = static_cast<uint32_t>(
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - m_frameStart)
                .count());
        std::memcpy(buffer, &record, sizeof record);
        ++(whole ? m_counters.delivered : m_counters.incomplete);
        const std::lock_guard pool(m_pool->mutex);
        m_pool->counted(whole, m_payloadBytes);
        m_pool->filled.push_back(buffer);
        m_pool->touched();
    }
    m_changed.notify_all();
    beginFrame(lock);
}

/// Whether the frame, whose trailer arrived, holds less than it should: less than its trailer says, or, for an image
/// of a fixed size, less than that size. A chunk payload may end early.
bool CStreamEngine::isShort(const uint8_t* buffer) const
{
    const auto trailer = U3vStream::parseTrailer(
        Bytes(buffer + m_steps[*m_trailerStep].offset, std::min<size_t>(m_trailerLength, U3vStream::MaxTrailerSize)));
    const auto leader = U3vStream::parseLeader(
        Bytes(buffer + Layout::LeaderOffset, std::min<size_t>(m_leaderLength, Layout::LeaderRoom)));
    if (!trailer || !leader || trailer->validPayloadSize > m_payloadBytes)
        return true;
    if (!m_fixedLength || leader->payloadType != U3vStream::ImagePayload)
        return false;
    const uint64_t valid = U3vStream::validPayloadOf(*trailer, m_payloadBytes);
    // A shorter last frame, whose trailer tells of fewer lines, is whole with the bytes of those lines.
    const std::optional<U3vStream::FrameShape> shape =
        U3vStream::shapeOf(*leader, *trailer, static_cast<uint32_t>(std::min<uint64_t>(valid, UINT32_MAX)));
    const bool shorter = shape && U3vStream::heightOf(*leader, *trailer) < leader->height && !shape->incomplete;
    return valid < m_expectedPayload && !shorter;
}

void CStreamEngine::serve()
{
    std::unique_lock lock(m_mutex);
    // A halt is cleared, and a refused submission tried again, here on the caller's thread, since a control transfer
    // must not wait inside a completion.
    if (m_halted && !m_current && m_running && !m_gone) {
        lock.unlock();
        m_device.clearHalt(m_endpoint);
        lock.lock();
        m_halted = false;
    }
    // A frame whose next transfer the kernel refused while none of its own was under way goes on here.
    if (m_current && m_pending == 0 && m_running && !m_gone && std::chrono::steady_clock::now() >= m_retryAt)
        submitSteps();
    beginFrame(lock);
}

std::chrono::steady_clock::time_point CStreamEngine::retryAt() const
{
    // Only a pause that has not passed yet is worth a wake-up: once it has, serve() began a frame if a buffer was
    // free, and a queued buffer or a completion changes the pool.
    const std::lock_guard lock(m_mutex);
    const bool waitsForPause = m_pending == 0 && m_running && !m_gone && m_retryAt > std::chrono::steady_clock::now();
    return waitsForPause ? m_retryAt : std::chrono::steady_clock::time_point::max();
}

CStreamEngine::Counters CStreamEngine::counters() const
{
    const std::lock_guard lock(m_mutex);
    return m_counters;
}

namespace {

std::atomic_ref<uint32_t> ringWord(uint8_t* ring, uint32_t offset)
{
    return std::atomic_ref(*reinterpret_cast<uint32_t*>(ring + offset));
}

std::atomic_ref<uint64_t> ringLong(uint8_t* ring, uint32_t offset)
{
    return std::atomic_ref(*reinterpret_cast<uint64_t*>(ring + offset));
}

} // namespace

void CFramePool::counted(bool whole, uint64_t payloadBytes)
{
    if (!ring)
        return;
    ringWord(ring, whole ? StreamRing::ImageReceived : StreamRing::ErrorImage).fetch_add(1, std::memory_order_relaxed);
    if (whole) {
        ++windowFrames;
        windowBytes += payloadBytes;
    }
}

void CFramePool::rollRates(std::chrono::steady_clock::time_point now)
{
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(now - windowStart).count();
    if (!ring || elapsed <= 0)
        return;
    const auto perSecond100 = [&](uint64_t count) {
        return static_cast<uint64_t>(static_cast<double>(count) * 100e6 / static_cast<double>(elapsed));
    };
    ringLong(ring, StreamRing::Rates).store(perSecond100(windowFrames), std::memory_order_relaxed);
    ringLong(ring, StreamRing::Rates + 8).store(perSecond100(windowBytes), std::memory_order_relaxed);
    windowStart = now;
    windowFrames = windowBytes = 0;
}

CFrameStream::CFrameStream(UsbDevice& device, uint8_t endpoint) : m_main(device, endpoint, m_pool) {}

CFrameStream::~CFrameStream()
{
    stop();
}

RequestResult CFrameStream::start(const StreamStart& setup, UsbDevice* auxiliary, uint8_t auxiliaryEndpoint)
{
    if (setup.buffers.empty() || m_main.running())
        return RequestResult::refused;
    {
        const std::lock_guard pool(m_pool->mutex);
        // Another ring: what was out of the old one is its client's alone now.
        if (setup.buffers != m_buffers || setup.ring != m_pool->ring)
            m_pool->out.clear();
        m_buffers = setup.buffers;
        m_pool->ring = setup.ring;
        m_pool->free.clear();
        m_pool->filled.clear();
        for (uint8_t* const buffer : m_buffers)
            if (!m_pool->out.contains(buffer))
                m_pool->free.push_back(buffer);
        m_pool->windowStart = std::chrono::steady_clock::now();
        m_pool->windowFrames = m_pool->windowBytes = 0;
        m_pool->streaming = true;
        m_pool->touched();
    }
    RequestResult started = m_main.start(setup);
    if (started == RequestResult::done && auxiliary) {
        auto second = std::make_unique<CStreamEngine>(*auxiliary, auxiliaryEndpoint, m_pool);
        started = second->start(setup);
        if (started != RequestResult::done) {
            m_main.stop();
        } else {
            const std::lock_guard lock(m_mutex);
            m_auxiliary = std::move(second);
        }
    }
    if (started != RequestResult::done) {
        forgetRing();
        return started;
    }
    if (m_rates.joinable()) {
        m_rates.request_stop();
        m_rates.join();
    }
    m_rates = std::jthread([this](std::stop_token stopping) {
        std::unique_lock pool(m_pool->mutex);
        while (!m_ratesWake.wait_for(pool, stopping, std::chrono::seconds(1), [] { return false; }) &&
               !stopping.stop_requested())
            m_pool->rollRates(std::chrono::steady_clock::now());
    });
    return RequestResult::done;
}

void CFrameStream::stop()
{
    if (m_rates.joinable()) {
        m_rates.request_stop();
        m_rates.join();
    }
    std::unique_lock lock(m_mutex);
    std::unique_ptr<CStreamEngine> second = std::move(m_auxiliary);
    lock.unlock();
    second.reset();
    m_main.stop();
    const std::lock_guard pool(m_pool->mutex);
    // A stream that does not run has no rate.
    if (m_pool->ring)
        for (const uint32_t offset : {StreamRing::Rates, StreamRing::Rates + 8})
            ringLong(m_pool->ring, offset).store(0, std::memory_order_relaxed);
    m_pool->streaming = false;
    m_pool->free.clear();
    m_pool->filled.clear();
    m_pool->touched();
}

RequestResult CFrameStream::release()
{
    if (m_main.running())
        return RequestResult::refused;
    forgetRing();
    return RequestResult::done;
}

void CFrameStream::forgetRing()
{
    const std::lock_guard pool(m_pool->mutex);
    m_buffers.clear();
    m_pool->ring = nullptr;
    m_pool->streaming = false;
    m_pool->out.clear();
    m_pool->free.clear();
    m_pool->filled.clear();
    m_pool->touched();
}

bool CFrameStream::running() const
{
    return m_main.running();
}

bool CFrameStream::overTwoCables() const
{
    const std::lock_guard lock(m_mutex);
    return m_auxiliary != nullptr;
}

void CFrameStream::serveAll()
{
    m_main.serve();
    const std::lock_guard lock(m_mutex);
    if (m_auxiliary)
        m_auxiliary->serve();
}

RequestResult CFrameStream::next(uint64_t& record, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        std::unique_lock pool(m_pool->mutex);
        if (!m_pool->filled.empty()) {
            m_pool->out.insert(m_pool->filled.front());
            record = reinterpret_cast<uintptr_t>(m_pool->filled.front());
            m_pool->filled.pop_front();
            return RequestResult::done;
        }
        // A stopped stream fills nothing more: the request ends, as it does when the stream stops under it.
        if (!m_pool->streaming)
            return RequestResult::failed;
        const uint64_t seen = m_pool->generation;
        pool.unlock();
        serveAll();
        auto wake = std::min(deadline, m_main.retryAt());
        {
            const std::lock_guard lock(m_mutex);
            if (m_auxiliary)
                wake = std::min(wake, m_auxiliary->retryAt());
        }
        pool.lock();
        m_pool->changed.wait_until(pool, wake, [&] { return m_pool->generation != seen; });
        if (m_pool->filled.empty() && std::chrono::steady_clock::now() >= deadline)
            return RequestResult::timedOut;
    }
}

RequestResult CFrameStream::queue(uint64_t record)
{
    {
        const std::lock_guard pool(m_pool->mutex);
        auto* const buffer = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(record));
        if (m_pool->out.erase(buffer) == 0)
            return RequestResult::refused;
        // Before a start it waits there; the start takes every buffer that is not out.
        if (!m_pool->streaming)
            return RequestResult::done;
        m_pool->free.push_back(buffer);
        m_pool->touched();
    }
    serveAll();
    return RequestResult::done;
}

void CFrameStream::clearFilled()
{
    {
        const std::lock_guard pool(m_pool->mutex);
        m_pool->free.insert(m_pool->free.end(), m_pool->filled.begin(), m_pool->filled.end());
        m_pool->filled.clear();
        m_pool->touched();
    }
    serveAll();
}

} // namespace Korva::KRGenTL
