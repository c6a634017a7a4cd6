#include "transport/gigecard/driver/CardContext.h"

#include "platform/PageMemory.h"
#include "transport/common/driver/DeviceRequest.h"
#include "transport/common/driver/StreamCounters.h"
#include "transport/gigecard/driver/CardCodes.h"

#include <cstring>

namespace Korva::KRGenTL::GigECard {
namespace {

constexpr SCounterPlaces counterPlaces{countersOffset, ratesOffset};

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
                         THandOutSet<uint32_t>& handedOut)
    : m_handle(handle), m_port(port), m_handedOut(handedOut), m_device(std::move(device))
{}

CardContext::~CardContext()
{
    m_handedOut.clear(m_handle);
}

int32_t CardContext::start(const SGigECardStreamConfig& config, uint32_t grabStrategy)
{
    const std::lock_guard busy(m_busy);
    if (m_streaming.exchange(true))
        return PCIE_GIGE_E_STREAM_STATE;
    m_handedOut.clear(m_handle);

    if (block() && !fits(config)) {
        const bool released = request(*m_device, Code::ReleaseBlock);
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
    if (!request(*m_device, Code::StartStream, {current->at(0), current->size})) {
        // The driver may hold the block's address all the same: it gives the block up before its memory goes.
        request(*m_device, Code::ReleaseBlock);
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
    std::shared_ptr<uint8_t> memory = size ? Platform::allocatePages(*size) : nullptr;
    if (!memory)
        return false;
    const auto made = std::make_shared<StreamBlock>(
        StreamBlock{std::move(memory), *size, std::make_shared<CRequestSlots>(config.bufferCount)});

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

int32_t CardContext::stop()
{
    const std::lock_guard busy(m_busy);
    if (!m_streaming.exchange(false))
        return PCIE_GIGE_E_STREAM_STATE;
    request(*m_device, Code::StopStream);
    return PCIE_GIGE_OK;
}

int32_t CardContext::getBuffer(uint64_t& address, std::chrono::milliseconds timeout)
{
    const std::shared_ptr<const StreamBlock> current = block();
    if (!current)
        return PCIE_GIGE_E_STREAM_STATE;
    using Outcome = SlotRequest<BufferInfo>::Outcome;
    const SlotRequest<BufferInfo> filled =
        requestInSlot<BufferInfo>(*m_device, Code::GetBuffer, current->slots, timeout);
    switch (filled.outcome) {
    case Outcome::done: break;
    case Outcome::noSlot: return PCIE_GIGE_E_NO_SLOT;
    case Outcome::timedOut: return PCIE_GIGE_E_TIMEOUT;
    case Outcome::failed: return PCIE_GIGE_E_REQUEST;
    }
    if (filled.record.address == 0)
        return PCIE_GIGE_E_NO_BUFFER;
    m_handedOut.add(m_handle, filled.record.address, filled.record.tag);
    address = filled.record.address;
    return PCIE_GIGE_OK;
}

int32_t CardContext::queueBuffer(uint64_t address)
{
    if (!block())
        return PCIE_GIGE_E_STREAM_STATE;
    const std::optional<uint32_t> tag = m_handedOut.take(m_handle, address);
    if (!tag)
        return PCIE_GIGE_E_ARGUMENT;
    const BufferInfo info{.address = address, .tag = *tag, .unused = {}};
    return request(*m_device, Code::QueueBuffer, bytesOf(info)) ? PCIE_GIGE_OK : PCIE_GIGE_E_REQUEST;
}

int32_t CardContext::statistics(SGigECardStreamStatistics& statistics) const
{
    const std::shared_ptr<const StreamBlock> current = block();
    if (!current)
        return PCIE_GIGE_E_STREAM_STATE;
    const SDriverCounters counted = DriverCounters::load(current->at(0), counterPlaces);
    std::memcpy(statistics.counters, counted.counters.data(), sizeof counted.counters);
    statistics.fps = counted.fps;
    statistics.bandwidth = counted.bandwidth;
    return PCIE_GIGE_OK;
}

int32_t CardContext::resetStatistics() const
{
    const std::shared_ptr<const StreamBlock> current = block();
    if (!current)
        return PCIE_GIGE_E_STREAM_STATE;
    DriverCounters::clear(current->at(0), counterPlaces);
    return PCIE_GIGE_OK;
}

void CardContext::setCallback(PCIE_GIGE_EventCallback callback, void* context)
{
    const std::lock_guard lock(m_mutex);
    m_callback = callback;
    m_callbackContext = context;
}

std::shared_ptr<const StreamBlock> CardContext::block() const
{
    const std::lock_guard lock(m_mutex);
    return m_block;
}

void CardContext::setBlock(std::shared_ptr<const StreamBlock> block)
{
    const std::lock_guard lock(m_mutex);
    m_block.swap(block);
}

} // namespace Korva::KRGenTL::GigECard
