#include "transport/gige/filter/SharedBlock.h"

#include "platform/PageMemory.h"
#include "transport/common/driver/DeviceRequest.h"

#include <algorithm>
#include <cstddef>
#include <utility>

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
    const uint32_t bufferSize = info.payloadSize + bufferSurplus;
    std::optional<CRingMemory> held = CRingMemory::claim(info.bufferCount, bufferSize, blockSize);
    if (!held)
        return nullptr;

    auto block = std::make_shared<SharedBlock>();
    block->m_held = std::move(*held);
    block->m_block = Platform::allocatePages(blockSize);
    if (!block->m_block)
        return nullptr;
    block->m_sizes = {info.payloadSize, info.packetSize, bufferSize, static_cast<uint16_t>(blockSize)};
    StreamControlBlock& header = block->header();
    header = {.handle = handle,
              .payloadSize = info.payloadSize,
              .bufferCount = info.bufferCount,
              .packetSize = info.packetSize,
              .bufferSize = bufferSize,
              .ownAddress = addressOf(&header),
              .blockSize = static_cast<uint16_t>(blockSize),
              .fixed1 = 1,
              .fixed3 = 3,
              .resend = 1,
              .monitor = info.monitor,
              .fixedMebibyte = 0x100000,
              .deviceIp = info.deviceIp};

    for (uint32_t i = 0; i < info.bufferCount; ++i) {
        // Untouched until the driver fills it.
        const Memory memory = Platform::reservePages(bufferSize);
        if (!memory)
            return nullptr;
        header.record(i) = {.address = addressOf(memory.get()), .size = bufferSize};
        block->m_buffers.push_back({memory, nullptr});
    }
    return block;
}

bool SharedBlock::hasSizesOf(const SFilterInfo& info) const
{
    return m_buffers.size() == info.bufferCount && m_sizes.payload == info.payloadSize &&
           m_sizes.packet == info.packetSize;
}

void SharedBlock::markStarted(uint32_t grabStrategy)
{
    StreamControlBlock& block = header();
    // The driver asks for the part to clear in the block, which it may write at any time: the part is taken once, and
    // measured against the client's own sizes.
    const uint32_t clearOffset = load(block.clearOffset);
    const uint32_t clearLength = load(block.clearLength);
    if (liesWithin(clearOffset, clearLength, m_sizes.buffer)) {
        for (size_t i = 0; i < m_buffers.size(); ++i)
            std::fill_n(memoryOf(i).get() + clearOffset, clearLength, 0);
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

std::optional<SharedBlock::ItemBuffer> SharedBlock::bufferOfItem(uint64_t address) const
{
    // The whole record, with the driver's part before the item, lies in the memory, where it can be read in place; in
    // 64 bits, so that nothing wraps.
    if ((address - offsetof(ItemRecord, item)) % alignof(ItemRecord) != 0)
        return std::nullopt;
    const auto holds = [&](const Memory& memory, uint64_t size) {
        const uint64_t begins = addressOf(memory.get());
        return memory && address >= begins + offsetof(ItemRecord, item) &&
               address - begins <= size - (sizeof(ItemRecord) - offsetof(ItemRecord, item));
    };
    const std::lock_guard lock(m_mutex);
    for (size_t index = 0; index < m_buffers.size(); ++index) {
        const Buffer& buffer = m_buffers[index];
        if (holds(buffer.first, m_sizes.buffer))
            return ItemBuffer{index, buffer.first, addressOf(buffer.first.get()), m_sizes.buffer};
        if (holds(buffer.enlarged, buffer.enlargedSize))
            return ItemBuffer{index, buffer.enlarged, addressOf(buffer.enlarged.get()), buffer.enlargedSize};
    }
    return std::nullopt;
}

void SharedBlock::enlarge(ItemRecord& record, size_t index)
{
    const uint32_t firstSize = m_sizes.buffer;
    const uint64_t size = uint64_t{firstSize} + record.bytesMissing;
    if (record.bytesMissing > std::max(firstSize, leastGrowthAllowed) || size > UINT32_MAX)
        return;
    std::optional<CRingMemory> held = CRingMemory::claim(1, size);
    // Untouched until the driver fills it, as the first memory was.
    Memory pages = held ? Platform::reservePages(size) : nullptr;
    if (!pages)
        return;
    // Counted for as long as the memory lives: the items that lie in it keep it past its replacement.
    const auto counted = std::make_shared<std::pair<Memory, CRingMemory>>(std::move(pages), std::move(*held));
    Memory memory(counted, counted->first.get());

    BufferRecord& buffer = header().record(index);
    buffer.enlargedAddress = addressOf(memory.get());
    buffer.enlargedSize = static_cast<uint32_t>(size);
    record.enlarged = 1;
    const std::lock_guard lock(m_mutex);
    m_buffers[index].enlarged = std::move(memory);
    m_buffers[index].enlargedSize = size;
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
