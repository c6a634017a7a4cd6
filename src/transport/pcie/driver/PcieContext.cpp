/*
 * Runs the PCIe variant of the shared driver stream: it builds the memory block that client and
 * driver share, starts streaming on it, and adapts buffer addresses and counters to the PCIe
 * records. A start makes or reuses a block and hands it to the driver; getBuffer and queueBuffer
 * then pass buffer addresses back and forth through TDriverStream, whose block and streaming flag
 * this code uses.
 */
#include "transport/pcie/driver/PcieContext.h"

#include "platform/PageMemory.h"
#include "transport/pcie/driver/PcieCodes.h"

#include <cstddef>
#include <cstring>

namespace Korva::KRGenTL::PcieDriver {
namespace {

constexpr SCounterPlaces counterPlaces{countersOffset, ratesOffset};
constexpr SStreamCodes codes{Code::GetBuffer, Code::QueueBuffer, Code::StopStream};
constexpr SStreamResults results{PCIE_OK,        PCIE_E_STREAM_STATE, PCIE_E_REQUEST, PCIE_E_NO_SLOT,
                                 PCIE_E_TIMEOUT, PCIE_E_NO_BUFFER,    PCIE_E_ARGUMENT};

} // namespace

PcieContext::PcieContext(uint64_t handle, std::unique_ptr<Platform::Device> device, THandOutSet<SDriverLoan>& handedOut,
                         CNotificationThread& notifications)
    : TDriverStream(handle, std::move(device), handedOut, codes, results, counterPlaces), m_events(notifications)
{}

PcieContext::~PcieContext()
{
    // Clears the callback while the base class, with its device and stream, still exists.
    m_events.set(nullptr, nullptr);
}

int32_t PcieContext::start(uint32_t bufferSize, uint32_t bufferCount)
{
    const std::lock_guard busy(m_busy);
    // The exchange claims the stream: a second start fails here and leaves the running one alone.
    // Each failure below must reset the flag, or the context could not start again.
    if (m_streaming.exchange(true))
        return PCIE_E_STREAM_STATE;

    // A block left by an earlier stream is reused when both sizes match; otherwise the driver must
    // release it before the client lets go of it.
    if (const auto current = block();
        current && (current->bufferSize != bufferSize || current->bufferCount != bufferCount)) {
        if (!request(device(), Code::ReleaseBlock)) {
            m_streaming = false;
            return PCIE_E_REQUEST;
        }
        // Buffers that frames still hold stay out: the driver frees each when it comes back.
        setBlock(nullptr);
    }
    if (!block() && !makeBlock(bufferSize, bufferCount)) {
        m_streaming = false;
        return PCIE_E_REQUEST;
    }
    const std::shared_ptr<const StreamBlock> current = block();
    if (!request(device(), Code::StartStream, {current->at(0), current->size})) {
        // The driver may still hold the block's address: it is given back before the memory goes.
        request(device(), Code::ReleaseBlock);
        setBlock(nullptr);
        m_streaming = false;
        return PCIE_E_REQUEST;
    }
    return PCIE_OK;
}

bool PcieContext::makeBlock(uint32_t bufferSize, uint32_t bufferCount)
{
    const uint64_t size = uint64_t{bufferCount} * entrySize + entriesOffset;
    // Both limits guard 32-bit header fields. For 4 buffers the block takes 4 * 128 + 408 = 920
    // bytes; bufferSize + 4096 must not wrap round.
    if (size > UINT32_MAX || bufferSize > UINT32_MAX - roomExtra)
        return false;
    // The driver's buffers, too, must fit in the machine.
    std::optional<CRingMemory> held = CRingMemory::claim(bufferCount, bufferSize + roomExtra, size);
    if (!held)
        return false;
    auto made = std::make_shared<StreamBlock>();
    made->held = std::move(*held);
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
    // Published only once the header is filled in, so no other call can pick up a half-made block.
    setBlock(std::move(made));
    return true;
}

int32_t PcieContext::getBuffer(uint64_t& address, std::chrono::milliseconds timeout)
{
    // The driver answers with an address alone; the 0 fills the second place of the pair, which
    // queueBuffer ignores.
    return TDriverStream::getBuffer<uint64_t>(address, timeout, [](uint64_t buffer) { return std::pair(buffer, 0u); });
}

int32_t PcieContext::queueBuffer(uint64_t address)
{
    return TDriverStream::queueBuffer(address, [](uint64_t buffer, uint32_t) { return buffer; });
}

int32_t PcieContext::statistics(PCIeStreamStatistics& statistics) const
{
    const std::optional<SDriverCounters> counted = counters();
    if (!counted)
        return PCIE_E_STREAM_STATE;
    // The counters are copied as one run, so imageReceived must be the last u32 of them: with
    // five, at offset 16.
    static_assert(offsetof(PCIeStreamStatistics, imageReceived) == sizeof counted->counters - 4);
    std::memcpy(&statistics, counted->counters.data(), sizeof counted->counters);
    statistics.fps = counted->fps;
    statistics.bandwidth = counted->bandwidth;
    return PCIE_OK;
}

} // namespace Korva::KRGenTL::PcieDriver
