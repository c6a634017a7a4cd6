#include "transport/pcie/driver/PcieContext.h"

#include "platform/PageMemory.h"
#include "transport/common/driver/DeviceRequest.h"
#include "transport/common/driver/StreamCounters.h"
#include "transport/pcie/driver/PcieCodes.h"

#include <cstddef>
#include <cstring>

namespace Korva::KRGenTL::PcieDriver {
namespace {

constexpr SCounterPlaces counterPlaces{countersOffset, ratesOffset};

} // namespace

PcieContext::PcieContext(uint64_t handle, std::unique_ptr<Platform::Device> device, THandOutSet<bool>& handedOut,
                         CNotificationThread& notifications)
    : m_handle(handle), m_handedOut(handedOut), m_events(notifications), m_device(std::move(device))
{}

PcieContext::~PcieContext()
{
    m_events.set(nullptr, nullptr);
    m_handedOut.clear(m_handle);
}

int32_t PcieContext::start(uint32_t bufferSize, uint32_t bufferCount)
{
    const std::lock_guard busy(m_busy);
    if (m_streaming.exchange(true))
        return PCIE_E_STREAM_STATE;

    if (const auto current = block();
        current && (current->bufferSize != bufferSize || current->bufferCount != bufferCount)) {
        if (!request(*m_device, Code::ReleaseBlock)) {
            m_streaming = false;
            return PCIE_E_REQUEST;
        }
        setBlock(nullptr);
        m_handedOut.clear(m_handle);
    }
    if (!block() && !makeBlock(bufferSize, bufferCount)) {
        m_streaming = false;
        return PCIE_E_REQUEST;
    }
    const std::shared_ptr<const StreamBlock> current = block();
    if (!request(*m_device, Code::StartStream, {current->at(0), current->size})) {
        // The driver may still hold the block's address: it is given back before the memory goes.
        request(*m_device, Code::ReleaseBlock);
        setBlock(nullptr);
        m_streaming = false;
        return PCIE_E_REQUEST;
    }
    return PCIE_OK;
}

bool PcieContext::makeBlock(uint32_t bufferSize, uint32_t bufferCount)
{
    const uint64_t size = uint64_t{bufferCount} * entrySize + entriesOffset;
    if (size > UINT32_MAX || bufferSize > UINT32_MAX - roomExtra)
        return false;
    auto made = std::make_shared<StreamBlock>();
    made->memory = Platform::allocatePages(size);
    if (!made->memory)
        return false;
    made->size = static_cast<uint32_t>(size);
    made->bufferSize = bufferSize;
    made->bufferCount = bufferCount;
    made->slots = std::make_shared<CRequestSlots>(bufferCount);

    auto& header = *reinterpret_cast<StreamBlockHeader*>(made->at(0));
    header.self = addressOf(made->memory.get());
    header.blockSize = made->size;
    header.handle = m_handle;
    header.bufferSize = bufferSize;
    header.bufferCount = bufferCount;
    header.roomSize = bufferSize + roomExtra;
    header.two = headerTwo;
    setBlock(std::move(made));
    return true;
}

int32_t PcieContext::stop()
{
    const std::lock_guard busy(m_busy);
    if (!m_streaming.exchange(false))
        return PCIE_E_STREAM_STATE;
    request(*m_device, Code::StopStream);
    return PCIE_OK;
}

int32_t PcieContext::getBuffer(uint64_t& address, std::chrono::milliseconds timeout)
{
    const std::shared_ptr<const StreamBlock> current = block();
    if (!current)
        return PCIE_E_STREAM_STATE;
    using Outcome = SlotRequest<uint64_t>::Outcome;
    const SlotRequest<uint64_t> filled = requestInSlot<uint64_t>(*m_device, Code::GetBuffer, current->slots, timeout);
    switch (filled.outcome) {
    case Outcome::done: break;
    case Outcome::noSlot: return PCIE_E_NO_SLOT;
    case Outcome::timedOut: return PCIE_E_TIMEOUT;
    case Outcome::failed: return PCIE_E_REQUEST;
    }
    if (filled.record == 0)
        return PCIE_E_NO_BUFFER;
    m_handedOut.add(m_handle, filled.record, true);
    address = filled.record;
    return PCIE_OK;
}

int32_t PcieContext::queueBuffer(uint64_t address)
{
    if (!block())
        return PCIE_E_STREAM_STATE;
    if (!m_handedOut.take(m_handle, address))
        return PCIE_E_ARGUMENT;
    return request(*m_device, Code::QueueBuffer, bytesOf(address)) ? PCIE_OK : PCIE_E_REQUEST;
}

int32_t PcieContext::statistics(PCIeStreamStatistics& statistics) const
{
    const std::shared_ptr<const StreamBlock> current = block();
    if (!current)
        return PCIE_E_STREAM_STATE;
    const SDriverCounters counted = DriverCounters::load(current->at(0), counterPlaces);
    static_assert(offsetof(PCIeStreamStatistics, imageReceived) == sizeof counted.counters - 4);
    std::memcpy(&statistics, counted.counters.data(), sizeof counted.counters);
    statistics.fps = counted.fps;
    statistics.bandwidth = counted.bandwidth;
    return PCIE_OK;
}

int32_t PcieContext::resetStatistics() const
{
    const std::shared_ptr<const StreamBlock> current = block();
    if (!current)
        return PCIE_E_STREAM_STATE;
    DriverCounters::clear(current->at(0), counterPlaces);
    return PCIE_OK;
}

std::shared_ptr<const StreamBlock> PcieContext::block() const
{
    const std::lock_guard lock(m_mutex);
    return m_block;
}

void PcieContext::setBlock(std::shared_ptr<const StreamBlock> block)
{
    const std::lock_guard lock(m_mutex);
    m_block.swap(block);
}

} // namespace Korva::KRGenTL::PcieDriver
