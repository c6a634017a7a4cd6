#include "transport/gigecard/driver/CardContext.h"

#include "platform/PageMemory.h"
#include "transport/gigecard/driver/CardCodes.h"

#include <cstring>

namespace Korva::KRGenTL::GigECard {
namespace {

constexpr SCounterPlaces counterPlaces{countersOffset, ratesOffset};
constexpr SStreamCodes codes{Code::GetBuffer, Code::QueueBuffer, Code::StopStream};
constexpr SStreamResults results{PCIE_GIGE_OK,        PCIE_GIGE_E_STREAM_STATE, PCIE_GIGE_E_REQUEST,
                                 PCIE_GIGE_E_NO_SLOT, PCIE_GIGE_E_TIMEOUT,      PCIE_GIGE_E_NO_BUFFER,
                                 PCIE_GIGE_E_ARGUMENT};

/// The block's header and an area for each buffer; nothing for a configuration that no block can serve.
std::optional<uint32_t> blockSizeFor(const SGigECardStreamConfig& config)
{
    const uint64_t size = uint64_t{config.bufferCount} * bufferAreaSize + buffersOffset;
    if (size > UINT32_MAX || config.frameSize > UINT32_MAX - bufferHeadroom)
        return std::nullopt;
    return static_cast<uint32_t>(size);
}

StreamBlockHeader& headerOf(const StreamBlock& block)
{
    return *reinterpret_cast<StreamBlockHeader*>(block.at(0));
}

} // namespace

CardContext::CardContext(uint64_t handle, std::unique_ptr<Platform::Device> device, uint16_t port,
                         THandOutSet<SDriverLoan>& handedOut)
    : TDriverStream(handle, std::move(device), handedOut, codes, results, counterPlaces), m_port(port)
{}

int32_t CardContext::start(const SGigECardStreamConfig& config, uint32_t grabStrategy)
{
    const std::lock_guard busy(m_busy);
    if (m_streaming.exchange(true))
        return PCIE_GIGE_E_STREAM_STATE;
    // Buffers that frames still hold stay out, and go back to the driver when they are released: it gives a start
    // only those that no frame holds, and frees one of a released block when it comes back.

    if (block() && !fits(config)) {
        const bool released = request(device(), Code::ReleaseBlock);
        setBlock(nullptr);
        if (!released) {
            m_streaming = false;
            return PCIE_GIGE_E_REQUEST;
        }
    }
    if (!block() && !makeBlock(config)) {
        m_streaming = false;
        return PCIE_GIGE_E_REQUEST;
    }

    const std::shared_ptr<const StreamBlock> current = block();
    // A kept block takes the strategy of this start, not that of the one that made it.
    headerOf(*current).grabStrategy = grabStrategy;
    if (!request(device(), Code::StartStream, {current->at(0), current->size})) {
        // The driver may hold the block's address all the same: it gives the block up before its memory goes.
        request(device(), Code::ReleaseBlock);
        setBlock(nullptr);
        m_streaming = false;
        return PCIE_GIGE_E_REQUEST;
    }
    return PCIE_GIGE_OK;
}

bool CardContext::fits(const SGigECardStreamConfig& config) const
{
    const StreamBlockHeader& header = headerOf(*block());
    return header.bufferCount == config.bufferCount && header.frameSize == config.frameSize &&
           header.packetSize >= config.packetSize;
}

bool CardContext::makeBlock(const SGigECardStreamConfig& config)
{
    const std::optional<uint32_t> size = blockSizeFor(config);
    if (!size)
        return false;
    // The driver's buffers, too, must fit in the machine.
    std::optional<CRingMemory> held =
        CRingMemory::claim(config.bufferCount, uint64_t{config.frameSize} + bufferHeadroom, *size);
    std::shared_ptr<uint8_t> memory = held ? Platform::allocatePages(*size) : nullptr;
    if (!memory)
        return false;
    const auto made = std::make_shared<StreamBlock>(
        StreamBlock{std::move(memory), *size, std::make_shared<CRequestSlots>(config.bufferCount), std::move(*held)});

    headerOf(*made) = {.self = addressOf(made->memory.get()),
                       .blockSize = made->size,
                       .handle = m_handle,
                       .frameSize = config.frameSize,
                       .bufferCount = config.bufferCount,
                       .bufferSize = config.frameSize + bufferHeadroom,
                       .packetSize = config.packetSize};
    setBlock(made);
    return true;
}

int32_t CardContext::getBuffer(uint64_t& address, std::chrono::milliseconds timeout)
{
    return TDriverStream::getBuffer<BufferInfo>(
        address, timeout, [](const BufferInfo& info) { return std::pair(info.address, info.tag); });
}

int32_t CardContext::queueBuffer(uint64_t address)
{
    return TDriverStream::queueBuffer(
        address, [](uint64_t buffer, uint32_t tag) { return BufferInfo{.address = buffer, .tag = tag, .unused = {}}; });
}

int32_t CardContext::statistics(SGigECardStreamStatistics& statistics) const
{
    const std::optional<SDriverCounters> counted = counters();
    if (!counted)
        return PCIE_GIGE_E_STREAM_STATE;
    std::memcpy(statistics.counters, counted->counters.data(), sizeof counted->counters);
    statistics.fps = counted->fps;
    statistics.bandwidth = counted->bandwidth;
    return PCIE_GIGE_OK;
}

void CardContext::setCallback(PCIE_GIGE_EventCallback callback, void* context)
{
    const std::lock_guard lock(m_mutex);
    m_callback = callback;
    m_callbackContext = context;
}

} // namespace Korva::KRGenTL::GigECard
