#include "transport/gige/filter/SharedBlock.h"

#include "platform/PageMemory.h"
#include "transport/common/driver/DeviceRequest.h"

#include <algorithm>

namespace Korva::KRGenTL::Filter {
namespace {

/// A buffer may grow by its own size, or by this much if that is more.
constexpr uint32_t leastGrowthAllowed = 16 << 20;

} // namespace

std::shared_ptr<SharedBlock> SharedBlock::create(uint32_t handle, const SFilterInfo& info)
{
    const size_t blockSize = blockSizeFor(info.bufferCount);
    if (blockSize > UINT16_MAX || info.payloadSize > UINT32_MAX - bufferSurplus)
        return nullptr;

    auto block = std::make_shared<SharedBlock>();
    block->m_block = Platform::allocatePages(blockSize);
    if (!block->m_block)
        return nullptr;
    StreamControlBlock& header = block->header();
    header = {.handle = handle,
              .payloadSize = info.payloadSize,
              .bufferCount = info.bufferCount,
              .packetSize = info.packetSize,
              .bufferSize = info.payloadSize + bufferSurplus,
              .ownAddress = addressOf(&header),
              .blockSize = static_cast<uint16_t>(blockSize),
              .fixed1 = 1,
              .fixed3 = 3,
              .resend = 1,
              .monitor = info.monitor,
              .fixedMebibyte = 0x100000,
              .deviceIp = info.deviceIp};

    for (uint32_t i = 0; i < info.bufferCount; ++i) {
        const Memory memory = Platform::allocatePages(header.bufferSize);
        if (!memory)
            return nullptr;
        header.record(i) = {.address = addressOf(memory.get()), .size = header.bufferSize};
        block->m_buffers.push_back({memory, nullptr});
    }
    return block;
}

bool SharedBlock::hasSizesOf(const SFilterInfo& info) const
{
    return header().bufferCount == info.bufferCount && header().payloadSize == info.payloadSize &&
           header().packetSize == info.packetSize;
}

void SharedBlock::markStarted(uint32_t grabStrategy)
{
    StreamControlBlock& block = header();
    if (size_t{block.clearOffset} + block.clearLength <= block.bufferSize) {
        for (size_t i = 0; i < block.bufferCount; ++i)
            std::fill_n(memoryOf(i).get() + block.clearOffset, block.clearLength, 0);
    }
    // All that the driver keeps in the header after the started flag begins afresh. Nobody reads these bytes meanwhile;
    // the counters may be read, and are zeroed one by one.
    std::ranges::fill(block.unused3, 0);
    std::ranges::fill(block.counters.unused0, 0);
    std::ranges::fill(block.counters.unused1, 0);
    std::ranges::fill(block.unused4, 0);
    resetStatistics();
    store(block.grabStrategy, grabStrategy);
    store(block.started, 1);
}

SharedBlock::Memory SharedBlock::memoryOf(size_t index) const
{
    const std::lock_guard lock(m_mutex);
    if (index >= m_buffers.size())
        return nullptr;
    return m_buffers[index].enlarged ? m_buffers[index].enlarged : m_buffers[index].first;
}

void SharedBlock::enlarge(ItemRecord& record)
{
    const uint32_t firstSize = header().bufferSize;
    const uint64_t size = uint64_t{firstSize} + record.bytesMissing;
    if (record.bytesMissing > std::max(firstSize, leastGrowthAllowed) || size > UINT32_MAX)
        return;
    Memory memory = Platform::allocatePages(size);
    if (!memory)
        return;

    BufferRecord& buffer = header().record(record.bufferIndex);
    buffer.enlargedAddress = addressOf(memory.get());
    buffer.enlargedSize = static_cast<uint32_t>(size);
    record.enlarged = 1;
    const std::lock_guard lock(m_mutex);
    m_buffers[record.bufferIndex].enlarged = std::move(memory);
}

SFilterStatistics SharedBlock::statistics() const
{
    Counters& counters = header().counters;
    SFilterStatistics statistics{};
    forEachCounter(statistics, counters, [](uint32_t& copy, uint32_t& shared) { copy = load(shared); });
    statistics.fps = static_cast<double>(load(counters.framesPer100Seconds)) / 100;
    statistics.bandwidth = static_cast<double>(load(counters.bytesPer100Seconds)) * 8 / 1e6 / 100;
    return statistics;
}

void SharedBlock::resetStatistics()
{
    Counters& counters = header().counters;
    forEachCounter(counters, counters, [](uint32_t& shared, uint32_t&) { store(shared, 0); });
    store(counters.framesPer100Seconds, 0);
    store(counters.bytesPer100Seconds, 0);
}

} // namespace Korva::KRGenTL::Filter
