#include "transport/clcard/driver/ClCardContext.h"

#include "platform/PageMemory.h"
#include "transport/clcard/driver/ClCardCodes.h"
#include "transport/common/driver/DeviceRequest.h"

#include <cstring>
#include <thread>

namespace Korva::KRGenTL::ClCard {
namespace {

template <class T>
std::atomic_ref<T> fieldAt(const SharedBlock& block, uint32_t offset)
{
    return std::atomic_ref(*reinterpret_cast<T*>(block.at(offset)));
}

template <class T>
T loadAt(const SharedBlock& block, uint32_t offset)
{
    return fieldAt<T>(block, offset).load(std::memory_order_acquire);
}

template <class T>
void storeAt(const SharedBlock& block, uint32_t offset, T value)
{
    fieldAt<T>(block, offset).store(value, std::memory_order_release);
}

template <class T>
void putAt(uint8_t* memory, uint32_t offset, T value)
{
    std::memcpy(memory + offset, &value, sizeof value);
}

} // namespace

ClCardContext::ClCardContext(uint64_t handle, std::unique_ptr<Platform::Device> device,
                             THandOutSet<SDriverLoan>& handedOut, CNotificationThread& notifications)
    : m_handle(handle), m_handedOut(handedOut), m_streamEvents(notifications), m_device(std::move(device)),
      m_lentMemory(m_device->lentMemory())
{}

ClCardContext::~ClCardContext()
{
    m_handedOut.clear(m_handle);
}

int32_t ClCardContext::start(CLCardStreamParam& param, uint32_t grabStrategy)
{
    param.bufferCount = std::min(param.bufferCount, Block::MaxBuffers);
    const std::lock_guard busy(m_busy);
    if (m_streaming.exchange(true))
        return PCIE_CL_E_STREAM_STATE;
    // Buffers that frames still hold stay out, and the driver gives a start only those that no frame holds. Those of a
    // kept block go back to the driver when they are released; those of a block that the driver released, to no one.
    if (const auto current = block(); current && (loadAt<uint32_t>(*current, Block::BufferCount) != param.bufferCount ||
                                                  loadAt<uint32_t>(*current, Block::BufferSize) != param.bufferSize)) {
        if (!request(*m_device, Code::ReleaseBlock)) {
            m_streaming = false;
            return PCIE_CL_E_REQUEST;
        }
        const std::lock_guard lock(m_mutex);
        m_block.reset();
        ++m_generation;
    }
    if (!block() && !makeBlock(param)) {
        m_streaming = false;
        return PCIE_CL_E_REQUEST;
    }
    const std::shared_ptr<const SharedBlock> current = block();
    // A kept block takes the strategy of this start, not that of the one that made it.
    storeAt<uint32_t>(*current, Block::GrabStrategy, grabStrategy);
    if (!request(*m_device, Code::StartStream, {current->at(0), current->size})) {
        const std::lock_guard lock(m_mutex);
        m_block.reset();
        m_streaming = false;
        return PCIE_CL_E_REQUEST;
    }
    return PCIE_CL_OK;
}

bool ClCardContext::makeBlock(const CLCardStreamParam& param)
{
    if (param.bufferSize > UINT32_MAX - Block::Headroom)
        return false;
    const uint32_t size = Block::Entries + Block::EntrySize * param.bufferCount;
    // The driver's buffers, too, must fit in the machine.
    std::optional<CRingMemory> held =
        CRingMemory::claim(param.bufferCount, uint64_t{param.bufferSize} + Block::Headroom, size);
    if (!held)
        return false;
    auto made = std::make_shared<SharedBlock>();
    made->held = std::move(*held);
    made->size = size;
    made->memory = Platform::allocatePages(made->size);
    if (!made->memory)
        return false;
    made->slots = std::make_shared<CRequestSlots>(param.bufferCount);
    uint8_t* header = made->at(0);
    putAt<uint64_t>(header, Block::Self, addressOf(header));
    putAt<uint32_t>(header, Block::Size, made->size);
    putAt<uint64_t>(header, Block::Handle, m_handle);
    putAt<uint32_t>(header, Block::BufferSize, param.bufferSize);
    putAt<uint32_t>(header, Block::BufferCount, param.bufferCount);
    putAt<uint32_t>(header, Block::AllocationSize, param.bufferSize + Block::Headroom);
    const std::lock_guard lock(m_mutex);
    m_block = std::move(made);
    return true;
}

int32_t ClCardContext::stop()
{
    const std::lock_guard busy(m_busy);
    if (!m_streaming.exchange(false))
        return PCIE_CL_E_STREAM_STATE;
    request(*m_device, Code::StopStream);
    return PCIE_CL_OK;
}

int32_t ClCardContext::getBuffer(uint64_t& address, std::chrono::milliseconds timeout)
{
    const std::shared_ptr<const SharedBlock> current = block();
    if (!current)
        return PCIE_CL_E_STREAM_STATE;
    const std::optional<CRequestSlots::Lease> slot = CRequestSlots::take(current->slots);
    if (!slot)
        return PCIE_CL_E_NO_SLOT;
    uint64_t filled = 0;
    switch (m_device->request(Code::GetBuffer, {}, writableBytesOf(filled), timeout)) {
    case Platform::RequestResult::done: break;
    case Platform::RequestResult::timedOut: return PCIE_CL_E_TIMEOUT;
    default: return PCIE_CL_E_REQUEST;
    }
    // A buffer that is out already would be read by two frames, and given back by the first while the second reads.
    if (filled == 0 || !m_handedOut.add(m_handle, filled, SDriverLoan{.tag = generation(), .memory = m_lentMemory}))
        return PCIE_CL_E_NO_BUFFER;
    address = filled;
    return PCIE_CL_OK;
}

int32_t ClCardContext::queueBuffer(uint64_t address)
{
    if (!block())
        return PCIE_CL_E_STREAM_STATE;
    const std::optional<SDriverLoan> loan = m_handedOut.take(m_handle, address);
    if (!loan)
        return PCIE_CL_E_ARGUMENT;
    // The driver released the ring that the buffer was of: it is out of the loan set now, and no longer the driver's.
    if (loan->tag != generation())
        return PCIE_CL_OK;
    return request(*m_device, Code::QueueBuffer, bytesOf(address)) ? PCIE_CL_OK : PCIE_CL_E_REQUEST;
}

int32_t ClCardContext::statistics(CLCardStreamStatistics& statistics) const
{
    const std::shared_ptr<const SharedBlock> current = block();
    if (!current)
        return PCIE_CL_E_STREAM_STATE;
    statistics.firstCounter = loadAt<uint32_t>(*current, Block::FirstCounter);
    statistics.overriddenImages = loadAt<uint32_t>(*current, Block::Overridden);
    statistics.missingBlocks = loadAt<uint32_t>(*current, Block::MissingBlocks);
    statistics.imagesReceived = loadAt<uint32_t>(*current, Block::ImagesReceived);
    statistics.fps = static_cast<double>(loadAt<uint64_t>(*current, Block::FrameRate)) / 100.0;
    statistics.bandwidth =
        static_cast<double>(loadAt<uint64_t>(*current, Block::Transfers)) * 8.0 / 1000.0 / 1000.0 / 100.0;
    statistics.missingInterrupts = loadAt<uint32_t>(*current, Block::MissingInterrupts);
    statistics.dmaBufferCount = loadAt<uint32_t>(*current, Block::DmaBufferCount);
    statistics.missingInterruptsCompleted = loadAt<uint32_t>(*current, Block::MissingCompleted);
    return PCIE_CL_OK;
}

int32_t ClCardContext::resetStatistics() const
{
    const std::shared_ptr<const SharedBlock> current = block();
    if (!current)
        return PCIE_CL_E_STREAM_STATE;
    for (uint32_t offset = Block::FirstCounter; offset < Block::MissingInterrupts + 4; offset += 4)
        storeAt<uint32_t>(*current, offset, 0);
    storeAt<uint64_t>(*current, Block::FrameRate, 0);
    storeAt<uint64_t>(*current, Block::Transfers, 0);
    storeAt<uint32_t>(*current, Block::MissingCompleted, 0);
    return PCIE_CL_OK;
}

int32_t ClCardContext::openEvent(CLCardEventParam& param)
{
    param.bufferCount = std::clamp(param.bufferCount, Ring::MinBuffers, Ring::MaxBuffers);
    param.bufferSize = std::min(param.bufferSize, Ring::MaxBufferSize);
    std::shared_ptr<const SharedBlock> current = ring();
    if (!current) {
        auto made = std::make_shared<SharedBlock>();
        made->size = Ring::Entries + Ring::EntrySize * param.bufferCount;
        made->memory = Platform::allocatePages(made->size);
        if (!made->memory)
            return PCIE_CL_E_REQUEST;
        const uint32_t allocation = param.bufferSize + Ring::SlackBytes;
        made->eventAllocation = allocation;
        uint8_t* header = made->at(0);
        putAt<uint64_t>(header, Ring::Self, addressOf(header));
        putAt<uint16_t>(header, Ring::Size, static_cast<uint16_t>(made->size));
        putAt<uint32_t>(header, Ring::Count, param.bufferCount);
        putAt<uint32_t>(header, Ring::BufferSize, param.bufferSize);
        putAt<uint32_t>(header, Ring::AllocationSize, allocation);
        putAt<uint32_t>(header, Ring::Slack, Ring::SlackBytes);
        for (uint32_t index = 0; index < param.bufferCount; ++index) {
            std::shared_ptr<uint8_t> buffer = Platform::allocatePages(allocation);
            if (!buffer)
                return PCIE_CL_E_REQUEST;
            putAt<uint32_t>(buffer.get(), Ring::BufferNumber, index + 1);
            uint8_t* entry = made->at(Ring::Entries + Ring::EntrySize * index);
            putAt<uint64_t>(entry, Ring::EntryAddress, addressOf(buffer.get()));
            putAt<uint32_t>(entry, Ring::EntryAllocation, allocation);
            made->eventBuffers.push_back(std::move(buffer));
        }
        const std::lock_guard lock(m_mutex);
        m_ring = made;
        current = std::move(made);
    }
    // A driver that refuses the ring will never fill it: the caller is told so.
    return request(*m_device, Code::OpenEvent, {current->at(0), current->size}) ? PCIE_CL_OK : PCIE_CL_E_REQUEST;
}

int32_t ClCardContext::getEvent(CLCardEventBuffer& buffer, std::chrono::milliseconds timeout,
                                const std::stop_token& cancel)
{
    const std::shared_ptr<const SharedBlock> current = ring();
    if (!current)
        return PCIE_CL_E_HANDLE;
    const auto start = std::chrono::steady_clock::now();
    const auto count = static_cast<uint32_t>(current->eventBuffers.size());
    for (;;) {
        if (closed() || cancel.stop_requested())
            return PCIE_CL_E_HANDLE;
        const uint32_t ready = loadAt<uint32_t>(*current, Ring::Ready);
        if (ready > count) {
            // A number that names no buffer of the ring is the driver's fault: it is dropped, not followed.
            storeAt<uint32_t>(*current, Ring::Ready, 0);
        } else if (ready != 0) {
            const uint8_t* event = current->eventBuffers[ready - 1].get();
            uint32_t length = 0;
            std::memcpy(&length, event + Ring::BufferLength, sizeof length);
            // The ring's own record of the allocation lies in memory that the driver writes: only the client's
            // is trusted.
            const uint32_t room = current->eventAllocation - Ring::BufferData;
            buffer.length = std::min(length, room);
            buffer.data = event + Ring::BufferData;
            return PCIE_CL_OK;
        }
        // The driver gives no signal for its ring, so it is looked at again a millisecond later: also while events
        // are pending but none is ready yet, which would otherwise spin.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (std::chrono::steady_clock::now() - start >= timeout)
            return PCIE_CL_E_TIMEOUT;
    }
}

int32_t ClCardContext::queueEvent()
{
    const std::shared_ptr<const SharedBlock> current = ring();
    if (!current)
        return PCIE_CL_E_HANDLE;
    storeAt<uint32_t>(*current, Ring::Ready, 0);
    // The count never goes below 0, whatever the driver and the caller do.
    std::atomic_ref<uint32_t> pending = fieldAt<uint32_t>(*current, Ring::Pending);
    uint32_t seen = pending.load();
    while (seen != 0 && !pending.compare_exchange_weak(seen, seen - 1)) {
    }
    return PCIE_CL_OK;
}

void ClCardContext::leaveEventFetch()
{
    const std::lock_guard lock(m_mutex);
    --m_eventFetches;
    m_eventFetched.notify_all();
}

void ClCardContext::close()
{
    stop();
    std::unique_lock lock(m_mutex);
    m_closed = true;
    // A fetch looks at the flag at each turn of its loop.
    m_eventFetched.wait(lock, [&] { return m_eventFetches == 0; });
}

bool ClCardContext::closed() const
{
    const std::lock_guard lock(m_mutex);
    return m_closed;
}

std::shared_ptr<const SharedBlock> ClCardContext::block() const
{
    const std::lock_guard lock(m_mutex);
    return m_block;
}

uint32_t ClCardContext::generation() const
{
    const std::lock_guard lock(m_mutex);
    return m_generation;
}

std::shared_ptr<const SharedBlock> ClCardContext::ring() const
{
    const std::lock_guard lock(m_mutex);
    return m_ring;
}

} // namespace Korva::KRGenTL::ClCard
