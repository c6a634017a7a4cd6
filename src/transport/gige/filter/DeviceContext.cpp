#include "transport/gige/filter/DeviceContext.h"

#include "transport/common/driver/DeviceRequest.h"

namespace Korva::KRGenTL::Filter {
namespace {

/// Whether the packets and the payload that the item at `address` names lie within its buffer, where the stream reads
/// them; their offsets count from the item, which lies in the buffer.
bool holdsItsParts(const SFilterDataItem& item, uint64_t address, const SharedBlock::ItemBuffer& buffer)
{
    const uint64_t room = buffer.size - (address - buffer.begins);
    return liesWithin(item.leaderOffset, item.leaderLength, room) &&
           liesWithin(item.payloadOffset, item.payloadLength, room) &&
           liesWithin(item.trailerOffset, item.trailerLength, room);
}

} // namespace

DeviceContext::DeviceContext(uint32_t handle, std::unique_ptr<Platform::Device> device, THandOutSet<ItemLoan>& items,
                             CNotificationThread& notifications)
    : streamCallback(notifications), networkCallback(notifications), m_handle(handle), m_items(items),
      m_device(std::move(device))
{}

bool DeviceContext::setFilterInfo(const SFilterInfo& info)
{
    const std::lock_guard lock(m_busy);
    std::shared_ptr<SharedBlock> current = block();
    if (current && load(current->header().started) != 0)
        return false;

    // Items that are still out keep their memory, so the driver gets a whole set of new buffers.
    if (current && (!current->hasSizesOf(info) || m_items.hasAny(m_handle))) {
        const bool dropped = request(*m_device, Code::DropBlock);
        setBlock(current = nullptr);
        if (!dropped)
            return false;
    }
    if (!current)
        current = SharedBlock::create(m_handle, info);
    if (!current)
        return false;

    StreamControlBlock& header = current->header();
    store(header.channel, info.channel);
    store(header.controlPort, info.controlPort);
    const bool accepted = request(*m_device, Code::HandOverBlock, {bytesOf(header).data(), current->blockSize()});
    setBlock(accepted ? current : nullptr);
    return accepted;
}

bool DeviceContext::start(uint32_t grabStrategy)
{
    const std::lock_guard lock(m_busy);
    const std::shared_ptr<SharedBlock> current = block();
    if (m_closed || !current || load(current->header().started) != 0 || !request(*m_device, Code::Start))
        return false;
    current->markStarted(grabStrategy);
    return true;
}

void DeviceContext::stop()
{
    const std::lock_guard lock(m_busy);
    if (const std::shared_ptr<SharedBlock> current = block(); current && request(*m_device, Code::Stop))
        store(current->header().started, 0);
}

bool DeviceContext::clearFrames()
{
    const std::lock_guard lock(m_busy);
    return request(*m_device, Code::ClearFrames);
}

void DeviceContext::close()
{
    {
        const std::lock_guard lock(m_busy);
        m_closed = true;
    }
    stop();
    streamCallback.set(nullptr, nullptr);
    networkCallback.set(nullptr, nullptr);
}

uint64_t DeviceContext::getItem(std::chrono::milliseconds timeout)
{
    using namespace std::chrono;
    const steady_clock::time_point deadline = steady_clock::now() + timeout;
    for (;; timeout = std::max(ceil<milliseconds>(deadline - steady_clock::now()), 0ms)) {
        const std::shared_ptr<SharedBlock> current = block();
        uint64_t address = 0;
        if (!current ||
            m_device->request(Code::WaitForItem, {}, writableBytesOf(address), timeout) !=
                Platform::RequestResult::done ||
            address == 0)
            return 0;
        if (current != block()) {
            // The item may be of either block, and must not be read: the newer one may be gone already too.
            giveBack(address);
            return 0;
        }

        // Only an item of one of the block's buffers is read, and one that is out already is neither handed out again
        // nor given back.
        const std::optional<SharedBlock::ItemBuffer> buffer = current->bufferOfItem(address);
        if (!buffer)
            return 0;
        ItemRecord& record = *pointerAt<ItemRecord>(address - offsetof(ItemRecord, item));
        SFilterDataItem& item = record.item;
        const bool whole = item.status == ItemStatus::Complete;
        if (whole && holdsItsParts(item, address, *buffer)) {
            if (!m_items.add(m_handle, address, {buffer->memory, current}))
                return 0;
            item.receiveTime = record.receiveTime;
            return address;
        }
        if (m_items.find(m_handle, address))
            return 0;
        if (whole || item.status != ItemStatus::BufferTooSmall) {
            const SFilterStreamEvent event{item.status, load(current->header().channel), item.blockId, item.timeStamp,
                                           item.eventDetail};
            giveBack(address);
            if (!whole)
                streamCallback(m_handle, &event);
            return 0;
        }
        current->enlarge(record, buffer->index);
        if (!giveBack(address))
            return 0;
    }
}

bool DeviceContext::releaseItem(uint64_t address, const ItemLoan& loan)
{
    // The driver has forgotten the buffers of a block that was replaced.
    const std::shared_ptr<SharedBlock> lender = loan.block.lock();
    return !lender || lender != block() || giveBack(address);
}

bool DeviceContext::giveBack(uint64_t address)
{
    return request(*m_device, Code::GiveItemBack, bytesOf(address));
}

std::shared_ptr<SharedBlock> DeviceContext::block() const
{
    const std::lock_guard lock(m_blockMutex);
    return m_block;
}

void DeviceContext::setBlock(std::shared_ptr<SharedBlock> block)
{
    const std::lock_guard lock(m_blockMutex);
    m_block.swap(block);
}

void DeviceContext::notify(const Notification& notification)
{
    if (notification.kind == Notification::kindNetwork) {
        networkCallback(m_handle, static_cast<int32_t>(notification.event));
    } else if (notification.kind == Notification::kindStream) {
        const SFilterStreamEvent event{notification.event, notification.channel, notification.blockId,
                                       notification.timeStamp, notification.detail};
        streamCallback(m_handle, &event);
    }
}

} // namespace Korva::KRGenTL::Filter
