#include "transport/usb3/driver/MessageEngine.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace Korva::KRGenTL {

using namespace Platform;
using namespace std::chrono_literals;

CMessageEngine::CMessageEngine(UsbDevice& device, uint8_t endpoint) : m_device(device), m_endpoint(endpoint) {}

CMessageEngine::~CMessageEngine()
{
    stop();
}

RequestResult CMessageEngine::start(uint32_t count, uint32_t size)
{
    std::unique_lock lock(m_mutex);
    if (m_running || count == 0 || size == 0)
        return RequestResult::refused;
    lock.unlock();
    auto transfers =
        m_device.newTransfers(m_endpoint, count, [this](size_t index, UsbCompletion done) { completed(index, done); });
    if (transfers.empty())
        return RequestResult::failed;
    m_device.clearHalt(m_endpoint);
    lock.lock();
    m_buffers.assign(count, std::vector<uint8_t>(size));
    m_transfers = std::move(transfers);
    m_filled.clear();
    m_idle.clear();
    m_running = true;
    m_gone = m_halted = false;
    for (size_t index = 0; index < count; ++index)
        submit(index);
    return RequestResult::done;
}

void CMessageEngine::submit(size_t index)
{
    if (!m_running || m_gone)
        return;
    const UsbSubmit result = m_transfers[index]->submit(m_buffers[index], 0ms);
    if (result == UsbSubmit::submitted)
        ++m_pending;
    else if (result == UsbSubmit::noDevice)
        m_gone = true;
}

void CMessageEngine::completed(size_t index, UsbCompletion completion)
{
    const std::lock_guard lock(m_mutex);
    --m_pending;
    if (completion.status == UsbStatus::noDevice)
        m_gone = true;
    if (completion.status == UsbStatus::completed && completion.length > 0 && m_running) {
        ++m_received;
        m_filled.emplace_back(index, completion.length);
    } else if (completion.status == UsbStatus::failed || completion.status == UsbStatus::stalled) {
        // Taken back by the next fetch, which clears a halt first: a link that keeps failing must not spin here.
        m_idle.push_back(index);
        m_halted = m_halted || completion.status == UsbStatus::stalled;
    } else if (completion.status != UsbStatus::cancelled) {
        submit(index);
    }
    m_changed.notify_all();
}

RequestResult CMessageEngine::next(MutableBytes out, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    if (m_halted && m_running && !m_gone) {
        m_halted = false;
        lock.unlock();
        m_device.clearHalt(m_endpoint);
        lock.lock();
    }
    for (const size_t index : std::exchange(m_idle, {}))
        submit(index);
    if (!m_changed.wait_for(lock, timeout, [this] { return !m_filled.empty(); }))
        return RequestResult::timedOut;
    const auto [index, length] = m_filled.front();
    m_filled.pop_front();
    const uint32_t copied = static_cast<uint32_t>(std::min(length, out.size() - sizeof(uint32_t)));
    std::memcpy(out.data(), &copied, sizeof copied);
    std::memcpy(out.data() + sizeof copied, m_buffers[index].data(), copied);
    submit(index);
    return RequestResult::done;
}

void CMessageEngine::stop()
{
    std::unique_lock lock(m_mutex);
    m_running = false;
    for (const auto& transfer : m_transfers)
        transfer->cancel();
    m_changed.wait(lock, [this] { return m_pending == 0; });
    m_filled.clear();
    auto transfers = std::move(m_transfers);
    lock.unlock();
    transfers.clear();
}

bool CMessageEngine::running() const
{
    const std::lock_guard lock(m_mutex);
    return m_running;
}

uint32_t CMessageEngine::received() const
{
    const std::lock_guard lock(m_mutex);
    return m_received;
}

} // namespace Korva::KRGenTL
