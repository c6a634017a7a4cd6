#include "qxsdk/driver/u3v_.h"

#include "foundation/utils/ByteWriter.h"
#include "foundation/utils/Contain.h"
#include "foundation/utils/NeverDestroyed.h"
#include "platform/PageMemory.h"
#include "transport/common/driver/DeviceRequest.h"
#include "transport/common/driver/DriverCallback.h"
#include "transport/common/driver/DriverCalls.h"
#include "transport/common/driver/HandOutSet.h"
#include "transport/common/driver/HandleTable.h"
#include "transport/common/driver/RingMemory.h"
#include "transport/common/driver/StreamCounters.h"
#include "transport/usb3/driver/DriverProtocol.h"
#include "transport/usb3/driver/U3vClient.h"
#include "transport/usb3/driver/Usb3VisionDriver.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <optional>
#include <utility>

using namespace Korva;
using namespace Korva::KRGenTL;
using namespace Korva::KRGenTL::U3vDriver;

namespace {

constexpr int ok = 0;
constexpr int failed = -1;
constexpr uint32_t maxBufferCount = 16;
constexpr uint32_t largestRing = 200;
constexpr size_t bufferAlignment = 4096;

void onDriverNotification(Bytes record);

/// One buffer of a stream ring. Whoever holds it keeps its memory.
using Block = std::shared_ptr<uint8_t>;

struct DriverClientModule {
    CNotificationThread notifications{"u3vNotify", onDriverNotification};
    /// Per client, not per device, so that a frame's memory outlives a close.
    THandOutSet<Block> handedOut;
    THandOutSet<Block> messagesHandedOut;
};

DriverClientModule& clientModule()
{
    static NeverDestroyed<DriverClientModule> state;
    return *state;
}

/// One open camera. A call holds it, so a close on another thread cannot pull it away.
struct DeviceContext {
    DeviceContext(uint64_t handleValue, std::unique_ptr<Platform::Device> openDevice)
        : handle(handleValue), device(std::move(openDevice))
    {}

    // The buffers come first, so that they are freed after the device, whose transfers write into them.
    Block ring; ///< the U3VStreamRing; null until the first start
    std::vector<Block> buffers;
    CRingMemory ringMemory;  ///< of the ring and its buffers
    uint32_t bufferSize = 0; ///< of each of the buffers
    Block messageRing;       ///< null while message events are off
    std::vector<Block> messageBuffers;
    uint32_t messageBufferSize = 0; ///< of each of the message buffers, its record with them

    const uint64_t handle;
    const std::unique_ptr<Platform::Device> device;
    TDriverCallback<const U3VStatusEvent*> status{clientModule().notifications};
    TDriverCallback<const U3VStreamEvent*> streamEvents{clientModule().notifications};

    std::mutex streamMutex; ///< guards the ring
    std::atomic<bool> busy = false;
    bool streaming = false;
    /// Set by the close: no buffer is handed out after it.
    std::atomic<bool> closed = false;
    /// U3V_getBuffer calls that found the handle, counted as the handle table gives the context out and uncounted
    /// under the stream mutex.
    std::atomic<unsigned> fetching = 0;
    std::condition_variable fetched;

    std::mutex messageMutex;                   ///< guards the message ring
    std::atomic<unsigned> messageFetching = 0; ///< as `fetching`, of U3V_getMsgEventBuffer, under the message mutex
    std::condition_variable messagesFetched;
};

Block newBlock(size_t size)
{
    auto* memory = static_cast<uint8_t*>(::operator new(size, std::align_val_t(bufferAlignment)));
    std::memset(memory, 0, size);
    return Block(memory, [](uint8_t* block) { ::operator delete(block, std::align_val_t(bufferAlignment)); });
}

THandleTable<DeviceContext>& contexts()
{
    static NeverDestroyed<THandleTable<DeviceContext>> table;
    return *table;
}

/// The notice in the record, if it holds a whole one, and the open camera that it concerns.
template <class Notice>
std::optional<std::pair<Notice, std::shared_ptr<DeviceContext>>> noticeIn(Bytes record)
{
    Notice notice{};
    if (record.size() < sizeof notice)
        return std::nullopt;
    std::memcpy(&notice, record.data(), sizeof notice);
    std::shared_ptr<DeviceContext> context = contexts().find(notice.handle);
    return context ? std::optional(std::pair(notice, std::move(context))) : std::nullopt;
}

void onDriverNotification(Bytes record)
{
    NotificationKind kind{};
    if (record.size() < sizeof kind)
        return;
    std::memcpy(&kind, record.data(), sizeof kind);
    if (kind == NotificationKind::deviceStatus) {
        if (const auto found = noticeIn<StatusNotification>(record)) {
            const auto& [notice, context] = *found;
            U3VStatusEvent event{};
            event.status = notice.status;
            event.mode = notice.mode;
            event.slave = notice.slave;
            event.flag = notice.flag;
            context->status(notice.handle, &event);
        }
    } else if (kind == NotificationKind::stream) {
        if (const auto found = noticeIn<StreamNotification>(record)) {
            const auto& [notice, context] = *found;
            U3VStreamEvent event{};
            event.code = notice.code;
            event.channel = notice.channel;
            event.blockId = notice.blockId;
            event.timeStamp = notice.timeStamp;
            context->streamEvents(notice.handle, &event);
        }
    }
}

constexpr TDriverCalls<DeviceContext, int> calls{{"USB3 Vision driver call", failed}, failed, contexts};

int send(uint64_t handle, uint32_t code, const U3VControlBuffer* buffer)
{
    if (!buffer || !buffer->data || buffer->length + sizeof(ControlHeader) > MaxSendRequest)
        return failed;
    return calls.withContext(handle, [&](DeviceContext& context) {
        const std::vector<uint8_t> request =
            ByteWriter().le32(buffer->length).le32(buffer->timeout).bytes(Bytes(buffer->data, buffer->length)).take();
        const auto result = context.device->request(code, request, {}, std::chrono::milliseconds(buffer->timeout));
        return result == Platform::RequestResult::done ? ok : failed;
    });
}

} // namespace

int U3V_isDriverInstalled(void)
{
    return calls.guarded([] { return usb3VisionDriver()->version() ? ok : failed; });
}

uint64_t U3V_openDevice(const U3VOpenParam* param)
{
    if (!param || !param->instanceId || !*param->instanceId)
        return 0;
    uint64_t opened = 0;
    containExceptions("USB3 Vision driver call", [&] {
        const std::shared_ptr<Platform::Driver> driver = usb3VisionDriver();
        driver->listen([](Bytes record) { clientModule().notifications.post(record); });
        std::unique_ptr<Platform::Device> device = driver->open(param->instanceId);
        const uint64_t handle = Platform::newDriverHandle();
        if (!device || !request(*device, Code::RegisterHandle, bytesOf(handle)))
            return;
        if (contexts().insert(handle, std::make_shared<DeviceContext>(handle, std::move(device))))
            opened = handle;
    });
    return opened;
}

int U3V_closeDevice(uint64_t handle)
{
    return calls.guarded([&] {
        const std::shared_ptr<DeviceContext> context = contexts().remove(handle);
        if (!context)
            return failed;
        context->closed = true;
        // The stream stops, which ends a fetch that waits on it; the close waits for every fetch that found the handle
        // before it was taken out, so that none hands a buffer out after the set below was emptied.
        std::unique_lock stream(context->streamMutex);
        if (std::exchange(context->streaming, false)) {
            stream.unlock();
            static_cast<void>(request(*context->device, Code::StopStream));
            stream.lock();
        }
        context->fetched.wait(stream, [&] { return context->fetching == 0; });
        // No buffer of the handle can be given back any more; a frame that is still held keeps its memory by its own
        // loan.
        clientModule().handedOut.clear(handle);
        stream.unlock();
        // A fetch tells of a bad buffer once it no longer counts, so that its callback may close the camera: the close
        // waits for such a callback here instead, unless it is that callback.
        context->streamEvents.set(nullptr, nullptr);
        // Stopping message events ends a message fetch that waits on the driver, so that the camera is free once the
        // close returns; none hands a buffer out after the set below was emptied.
        std::unique_lock messages(context->messageMutex);
        if (context->messageRing) {
            messages.unlock();
            static_cast<void>(request(*context->device, Code::StopMessageEvents));
            messages.lock();
        }
        context->messagesFetched.wait(messages, [&] { return context->messageFetching == 0; });
        clientModule().messagesHandedOut.clear(handle);
        return ok;
    });
}

int U3V_controlDevice(uint64_t handle, void* in, void* out)
{
    return handle && in && out ? ok : failed;
}

int U3V_controlSendData(uint64_t handle, const U3VControlBuffer* buffer)
{
    return send(handle, Code::SendControl, buffer);
}

int U3V_controlSendDataAsync(uint64_t handle, const U3VControlBuffer* buffer)
{
    return send(handle, Code::SendControlAsync, buffer);
}

int U3V_controlRecvData(uint64_t handle, U3VControlBuffer* buffer)
{
    // In 64 bits: a length near 2^32 must not wrap to a small request.
    if (!buffer || !buffer->data || uint64_t{buffer->length} + ReceivedDataOffset > MaxReceiveRequest)
        return failed;
    return calls.withContext(handle, [&](DeviceContext& context) {
        const ControlHeader header{buffer->length, buffer->timeout};
        std::vector<uint8_t> answer(size_t{ReceivedDataOffset} + buffer->length);
        const auto result = context.device->request(Code::ReceiveControl, bytesOf(header), answer,
                                                    std::chrono::milliseconds(buffer->timeout));
        if (result != Platform::RequestResult::done)
            return failed;
        const uint32_t received = std::min(ByteReader(answer).le32(), buffer->length);
        std::memcpy(buffer->data, answer.data() + ReceivedDataOffset, received);
        buffer->length = received;
        return ok;
    });
}

int U3V_resetDevice(uint64_t handle)
{
    return calls.withContext(handle, [](DeviceContext& context) {
        static_cast<void>(request(*context.device, Code::ResetDevice));
        return ok;
    });
}

int U3V_setDeviceStatusCallback(uint64_t handle, U3VStatusCallback callback, void* user)
{
    return calls.withContext(handle, [&](DeviceContext& context) {
        context.status.set(callback, user);
        return ok;
    });
}

namespace {

namespace Stream = StreamRing;

uint32_t ringWord(const DeviceContext& context, uint32_t offset)
{
    uint32_t value = 0;
    std::memcpy(&value, context.ring.get() + offset, sizeof value);
    return value;
}

void setRingWord(DeviceContext& context, uint32_t offset, uint32_t value)
{
    std::memcpy(context.ring.get() + offset, &value, sizeof value);
}

uint32_t entriesFor(const U3VStreamConfig& config)
{
    return config.bufferCount + (variableLength(config.grabModel) ? 0 : 4);
}

/// Whether the ring was built for the configuration's geometry, so that a start may use it again.
bool fits(const DeviceContext& context, const U3VStreamConfig& config)
{
    return ringWord(context, Stream::Count) == entriesFor(config) &&
           ringWord(context, Stream::TransferSize) == config.payloadTransferSize &&
           ringWord(context, Stream::TransferCountPlus2) == config.payloadTransferCount + 2 &&
           ringWord(context, Stream::FinalTransfer1) == config.finalTransfer1Size &&
           ringWord(context, Stream::FinalTransfer2) == config.finalTransfer2Size &&
           context.ring.get()[Stream::GrabModel] == config.grabModel &&
           ringWord(context, Stream::ExtraSize) == config.extraSize;
}

/// Frees the ring. A buffer that is still out can no longer be queued; the frame that holds it keeps its memory.
void freeRing(DeviceContext& context)
{
    clientModule().handedOut.clear(context.handle);
    context.ring.reset();
    context.buffers.clear();
    context.ringMemory = {};
}

/// The ring for the configuration, with a buffer of the payload and the slack per entry; false when its sizes do not
/// fit the ring's words.
bool buildRing(DeviceContext& context, const U3VStreamConfig& config)
{
    const uint64_t payload = uint64_t{config.payloadTransferSize} * config.payloadTransferCount +
                             config.finalTransfer1Size + config.finalTransfer2Size;
    const uint64_t bufferSize = payload + Stream::BufferSlack;
    if (bufferSize > UINT32_MAX)
        return false;
    const uint32_t count = entriesFor(config);
    const auto total = static_cast<uint32_t>(Stream::ringSize(count));
    std::optional<CRingMemory> claimed = CRingMemory::claim(count, bufferSize, total);
    if (!claimed)
        return false;
    context.ringMemory = std::move(*claimed);
    context.ring = newBlock(total);
    context.bufferSize = static_cast<uint32_t>(bufferSize);
    uint8_t* const ring = context.ring.get();
    const uint64_t self = addressOf(ring);
    std::memcpy(ring + Stream::DeviceHandle, &context.handle, sizeof context.handle);
    std::memcpy(ring + Stream::SelfAddress, &self, sizeof self);
    for (const auto& [offset, value] : {std::pair{Stream::PayloadSize, static_cast<uint32_t>(payload)},
                                        {Stream::Count, count},
                                        {Stream::TransferSize, config.payloadTransferSize},
                                        {Stream::TransferCountPlus2, config.payloadTransferCount + 2},
                                        {Stream::FinalTransfer1, config.finalTransfer1Size},
                                        {Stream::FinalTransfer2, config.finalTransfer2Size},
                                        {Stream::BufferSize, static_cast<uint32_t>(bufferSize)},
                                        {Stream::ExtraSize, config.extraSize},
                                        {Stream::StartWord, config.reserved1},
                                        {Stream::Word52, 4u},
                                        {Stream::TotalSize, total},
                                        {Stream::Word116, 2u}})
        setRingWord(context, offset, value);
    ring[Stream::GrabModel] = config.grabModel;
    for (uint32_t index = 0; index < count; ++index) {
        // Zero, untouched: the driver writes each page as it fills the buffer.
        Block buffer = Platform::reservePages(bufferSize);
        if (!buffer)
            return false;
        context.buffers.push_back(std::move(buffer));
        uint8_t* const entry = ring + Stream::Entries + Stream::EntrySize * index;
        const uint64_t address = addressOf(context.buffers.back().get());
        std::memcpy(entry + Stream::EntryBuffer, &address, sizeof address);
        setRingWord(context, Stream::Entries + Stream::EntrySize * index + Stream::EntryBufferSize,
                    static_cast<uint32_t>(bufferSize));
    }
    return true;
}

/// What counts the fetches of one kind under way, for a close to wait for.
struct FetchCount {
    std::mutex DeviceContext::*mutex;
    std::atomic<unsigned> DeviceContext::*count;
    std::condition_variable DeviceContext::*ended;
};

constexpr FetchCount streamFetches{&DeviceContext::streamMutex, &DeviceContext::fetching, &DeviceContext::fetched};
constexpr FetchCount messageFetches{&DeviceContext::messageMutex, &DeviceContext::messageFetching,
                                    &DeviceContext::messagesFetched};

/// Runs `fetch` on the handle's context unless `allowed` says no under the count's mutex. The fetch counts from the
/// moment that the handle table gives it the context, before a close can take the handle out, and lets go of the
/// context before it is uncounted: while it counts, the handle table or a close that waits for it holds the context
/// too, so a close is the last to let go, and the camera is closed when the close returns.
template <class Allowed, class Fetch>
int countedFetch(uint64_t handle, const FetchCount& kind, Allowed allowed, Fetch fetch)
{
    std::shared_ptr<DeviceContext> held =
        handle != 0 ? contexts().find(handle, [&](DeviceContext& found) { ++(found.*kind.count); }) : nullptr;
    if (!held)
        return failed;
    DeviceContext& context = *held;
    int result = failed;
    bool allowedIn = false;
    {
        const std::lock_guard lock(context.*kind.mutex);
        allowedIn = allowed(context);
    }
    if (allowedIn)
        containExceptions("USB3 Vision driver call", [&] { result = fetch(context); });
    held.reset();
    const std::lock_guard lock(context.*kind.mutex);
    --(context.*kind.count);
    (context.*kind.ended).notify_all();
    return result;
}

/// Whether the parts that the record names lie within its buffer, where the stream reads them.
bool holdsItsParts(const U3VBufferRecord& record, uint32_t bufferSize)
{
    return liesWithin(record.leaderOffset, record.leaderSize, bufferSize) &&
           liesWithin(record.payloadOffset, record.payloadSize, bufferSize) &&
           liesWithin(record.trailerOffset, record.trailerSize, bufferSize);
}

/// The buffer of the ring at that address, under the stream lock; null for an address that is none of them.
const Block* streamBufferAt(const DeviceContext& context, uint64_t address)
{
    const auto found =
        std::ranges::find_if(context.buffers, [&](const Block& block) { return addressOf(block.get()) == address; });
    return found != context.buffers.end() ? &*found : nullptr;
}

/// The buffer that the driver filled next, for a fetch that was counted. The driver's answer is looked up among the
/// ring's buffers before anything is read at it: an address that is none of them is neither read nor given back, and
/// one that is out already is neither handed out again nor given back. One that the driver marked as bad, or whose
/// parts lie beyond it, goes back to it; a bad one is told of in `badBuffer`.
int fetchBuffer(DeviceContext& context, U3VBufferRecord*& record, uint32_t timeoutMs,
                std::optional<U3VStreamEvent>& badBuffer)
{
    uint64_t address = 0;
    const auto result = context.device->request(Code::GetStreamBuffer, {}, writableBytesOf(address),
                                                std::chrono::milliseconds(timeoutMs));
    if (result != Platform::RequestResult::done || address == 0)
        return failed;
    std::unique_lock lock(context.streamMutex);
    const Block* const buffer = streamBufferAt(context, address);
    if (buffer == nullptr || context.closed)
        return failed;
    // The checks read one copy of the record, so that the driver cannot change it between one check and the next; the
    // stream reads the record in place afterwards.
    U3VBufferRecord filled{};
    std::memcpy(&filled, buffer->get(), sizeof filled);
    if (filled.status == 0 && holdsItsParts(filled, context.bufferSize)) {
        if (!clientModule().handedOut.add(context.handle, address, *buffer))
            return failed;
        record = pointerAt<U3VBufferRecord>(address);
        return ok;
    }
    if (clientModule().handedOut.find(context.handle, address))
        return failed;
    if (filled.status != 0) {
        U3VStreamEvent& event = badBuffer.emplace();
        event.code = filled.status;
        event.blockId = filled.blockId;
        event.timeStamp = filled.timeStamp;
        event.channel = ringWord(context, Stream::Channel);
    }
    lock.unlock();
    static_cast<void>(request(*context.device, Code::QueueStreamBuffer, bytesOf(address)));
    return failed;
}

/// The ring's counters, which the driver writes while the client reads them; -1 without a ring.
template <class Body>
int withRing(uint64_t handle, Body&& body)
{
    return calls.withContext(handle, [&](DeviceContext& context) {
        const std::lock_guard lock(context.streamMutex);
        return context.ring ? body(context.ring.get()) : failed;
    });
}

constexpr SCounterPlaces ringCounters{Stream::Counters, Stream::Rates};

} // namespace

int U3V_startStream(uint64_t handle, const U3VStreamConfig* config, uint32_t grabStrategy)
{
    if (!config || config->bufferCount == 0 || config->bufferCount > largestRing)
        return failed;
    return calls.withContext(handle, [&](DeviceContext& context) {
        if (context.busy.exchange(true))
            return failed;
        const std::lock_guard lock(context.streamMutex);
        int result = failed;
        bool driverHoldsRing = false;
        containExceptions("USB3 Vision stream start", [&] {
            if (context.streaming || context.closed)
                return;
            if (context.ring && !fits(context, *config)) {
                // A ring that the driver did not let go of may still be written: it stays.
                if (!request(*context.device, Code::ReleaseStreamRing)) {
                    driverHoldsRing = true;
                    return;
                }
                freeRing(context);
            }
            if (!context.ring && !buildRing(context, *config)) {
                freeRing(context);
                return;
            }
            context.ring.get()[Stream::StartByte] = config->reserved0[0];
            setRingWord(context, Stream::GrabStrategy, grabStrategy);
            if (request(*context.device, Code::StartStream,
                        Bytes(context.ring.get(), ringWord(context, Stream::TotalSize)))) {
                context.streaming = true;
                result = ok;
            }
        });
        // A ring that did not start is not kept; the driver forgets it too.
        if (result != ok && !context.streaming && !driverHoldsRing)
            freeRing(context);
        context.busy = false;
        return result;
    });
}

int U3V_stopStream(uint64_t handle)
{
    return calls.withContext(handle, [](DeviceContext& context) {
        if (context.busy.exchange(true))
            return failed;
        const std::lock_guard lock(context.streamMutex);
        const bool wasStreaming = std::exchange(context.streaming, false);
        if (wasStreaming)
            static_cast<void>(request(*context.device, Code::StopStream));
        context.busy = false;
        return wasStreaming ? ok : failed;
    });
}

int U3V_getBuffer(uint64_t handle, U3VBufferRecord** record, uint32_t timeoutMs)
{
    if (!record)
        return failed;
    *record = nullptr;
    std::optional<U3VStreamEvent> badBuffer;
    const int result = countedFetch(
        handle, streamFetches, [](const DeviceContext& context) { return context.ring && !context.closed; },
        [&](DeviceContext& context) { return fetchBuffer(context, *record, timeoutMs, badBuffer); });
    // Once the fetch no longer counts, so that the callback may close the camera.
    if (badBuffer)
        static_cast<void>(calls.withContext(handle, [&](DeviceContext& context) {
            context.streamEvents(context.handle, &*badBuffer);
            return ok;
        }));
    return result;
}

int U3V_queueBuffer(uint64_t handle, uint64_t record)
{
    if (!record)
        return failed;
    return calls.withContext(handle, [&](DeviceContext& context) {
        {
            const std::lock_guard lock(context.streamMutex);
            if (!context.ring)
                return failed;
        }
        if (!clientModule().handedOut.take(context.handle, record))
            return failed;
        return request(*context.device, Code::QueueStreamBuffer, bytesOf(record)) ? ok : failed;
    });
}

int U3V_getLostFrameCount(uint64_t handle, uint32_t* count)
{
    if (!count)
        return failed;
    return withRing(handle, [&](uint8_t* ring) {
        const SDriverCounters counters = DriverCounters::load(ring, ringCounters);
        // errorImage, lostPacketImage and missingBlock.
        *count = counters.counters[0] + counters.counters[1] + counters.counters[3];
        return ok;
    });
}

int U3V_getStreamStatistics(uint64_t handle, U3VStreamStats* statistics)
{
    if (!statistics)
        return failed;
    *statistics = {};
    return withRing(handle, [&](uint8_t* ring) {
        const SDriverCounters counters = DriverCounters::load(ring, ringCounters);
        statistics->errorImage = counters.counters[0];
        statistics->lostPacketImage = counters.counters[1];
        statistics->overrideImage = counters.counters[2];
        statistics->missingBlock = counters.counters[3];
        statistics->imageReceived = counters.counters[4];
        statistics->fps = counters.fps;
        statistics->bandwidth = counters.bandwidth;
        return ok;
    });
}

int U3V_resetStreamStatistics(uint64_t handle)
{
    return withRing(handle, [](uint8_t* ring) {
        DriverCounters::clear(ring, ringCounters);
        return ok;
    });
}

int U3V_clearFrameBuffer(uint64_t handle)
{
    return calls.withContext(
        handle, [](DeviceContext& context) { return request(*context.device, Code::ClearFrameBuffers) ? ok : failed; });
}

namespace {

namespace Ring = MessageRing;

/// The message ring of `count` buffers, each a U3VMsgRecord with room for a packet of `size` bytes after it.
void buildMessageRing(DeviceContext& context, uint32_t count, uint32_t size)
{
    const auto total = static_cast<uint32_t>(Ring::ringSize(count));
    context.messageRing = newBlock(total);
    uint8_t* const ring = context.messageRing.get();
    const uint64_t self = addressOf(ring);
    std::memcpy(ring + Ring::SelfAddress, &self, sizeof self);
    std::memcpy(ring + Ring::TotalSize, &total, sizeof total);
    std::memcpy(ring + Ring::Count, &count, sizeof count);
    std::memcpy(ring + Ring::BufferSize, &size, sizeof size);
    context.messageBuffers.clear();
    const uint32_t bufferBytes = Ring::PacketOffset + size;
    context.messageBufferSize = bufferBytes;
    for (uint32_t index = 0; index < count; ++index) {
        context.messageBuffers.push_back(newBlock(bufferBytes));
        uint8_t* const entry = ring + Ring::Entries + Ring::EntrySize * index;
        const uint64_t address = addressOf(context.messageBuffers.back().get());
        std::memcpy(entry + Ring::EntryBuffer, &address, sizeof address);
        std::memcpy(entry + Ring::EntryBufferSize, &bufferBytes, sizeof bufferBytes);
    }
}

void freeMessageRing(DeviceContext& context)
{
    clientModule().messagesHandedOut.clear(context.handle);
    context.messageRing.reset();
    context.messageBuffers.clear();
}

/// The ring's counter at `offset`, which the driver writes while the client reads it.
std::atomic_ref<uint32_t> messageCounter(DeviceContext& context, uint32_t offset)
{
    return std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(context.messageRing.get() + offset));
}

/// A start or stop of the stream or of message events, while no other runs.
template <class Body>
int exclusively(DeviceContext& context, Body&& body)
{
    if (context.busy.exchange(true))
        return failed;
    const int result = calls.guarded(body);
    context.busy = false;
    return result;
}

} // namespace

int U3V_startMsgEvent(uint64_t handle, U3VMsgConfig* config)
{
    constexpr uint32_t fewest = 2;
    constexpr uint32_t granule = 1024;
    // An event packet is a little over a kilobyte; these bounds leave room for any camera and keep every size below in
    // 32 bits.
    constexpr uint32_t largestMessageRing = largestRing;
    constexpr uint32_t largestMessage = 64 * 1024;
    if (!config)
        return failed;
    return calls.withContext(handle, [&](DeviceContext& context) {
        return exclusively(context, [&] {
            const std::lock_guard lock(context.messageMutex);
            const bool build = !context.messageRing;
            // Only a ring built now takes the record's values, and tells the caller what it made of them.
            if (build) {
                if (config->bufferCount > largestMessageRing || config->bufferSize > largestMessage)
                    return failed;
                config->bufferCount = std::max(config->bufferCount, fewest);
                config->bufferSize = (config->bufferSize + granule - 1) / granule * granule + granule;
                buildMessageRing(context, config->bufferCount, config->bufferSize);
            }
            uint32_t size = 0;
            std::memcpy(&size, context.messageRing.get() + Ring::TotalSize, sizeof size);
            const MessageStart setup{addressOf(context.messageRing.get()), size, 0};
            if (request(*context.device, Code::StartMessageEvents, bytesOf(setup)))
                return ok;
            // A ring that the driver still fills stays.
            if (build)
                freeMessageRing(context);
            return failed;
        });
    });
}

int U3V_stopMsgEvent(uint64_t handle)
{
    return calls.withContext(handle, [](DeviceContext& context) {
        return exclusively(context, [&] {
            if (request(*context.device, Code::StopMessageEvents)) {
                const std::lock_guard lock(context.messageMutex);
                freeMessageRing(context);
            }
            return ok;
        });
    });
}

namespace {

/// The message buffer that the driver filled next, for a fetch that was counted; as fetchBuffer(), the answer is looked
/// up among the ring's buffers before its record is read, and one whose packet lies beyond it goes back to the driver.
int fetchMessage(DeviceContext& context, uint64_t& record, uint32_t timeoutMs)
{
    uint64_t address = 0;
    const auto result = context.device->request(Code::GetMessageBuffer, {}, writableBytesOf(address),
                                                std::chrono::milliseconds(timeoutMs));
    if (result != Platform::RequestResult::done || address == 0)
        return failed;
    std::unique_lock lock(context.messageMutex);
    const auto buffer = std::ranges::find_if(context.messageBuffers,
                                             [&](const Block& block) { return addressOf(block.get()) == address; });
    if (buffer == context.messageBuffers.end() || context.closed)
        return failed;
    U3VMsgRecord filled{};
    std::memcpy(&filled, buffer->get(), sizeof filled);
    if (liesWithin(filled.packetOffset, filled.packetLength, context.messageBufferSize)) {
        if (!clientModule().messagesHandedOut.add(context.handle, address, *buffer))
            return failed;
        record = address;
        return ok;
    }
    if (clientModule().messagesHandedOut.find(context.handle, address))
        return failed;
    lock.unlock();
    static_cast<void>(request(*context.device, Code::QueueMessageBuffer, bytesOf(address)));
    return failed;
}

} // namespace

int U3V_getMsgEventBuffer(uint64_t handle, uint64_t* record, uint32_t timeoutMs)
{
    if (!record)
        return failed;
    return countedFetch(
        handle, messageFetches, [](const DeviceContext& context) { return context.messageRing && !context.closed; },
        [&](DeviceContext& context) { return fetchMessage(context, *record, timeoutMs); });
}

int U3V_queueMsgEventBuffer(uint64_t handle, uint64_t record)
{
    if (!record)
        return failed;
    return calls.withContext(handle, [&](DeviceContext& context) {
        if (!clientModule().messagesHandedOut.take(context.handle, record))
            return failed;
        return request(*context.device, Code::QueueMessageBuffer, bytesOf(record)) ? ok : failed;
    });
}

int U3V_getMsgEventStatistics(uint64_t handle, U3VMsgStats* statistics)
{
    if (!statistics)
        return failed;
    *statistics = {};
    return calls.withContext(handle, [&](DeviceContext& context) {
        const std::lock_guard lock(context.messageMutex);
        if (!context.messageRing)
            return failed;
        statistics->eventReceived = messageCounter(context, Ring::EventReceived).load();
        statistics->lostPacketEvent = messageCounter(context, Ring::LostPacketEvent).load();
        statistics->overrideEvent = messageCounter(context, Ring::OverrideEvent).load();
        statistics->missingBlock = messageCounter(context, Ring::MissingBlock).load();
        return ok;
    });
}

int U3V_resetMsgEventStatistics(uint64_t handle)
{
    return calls.withContext(handle, [](DeviceContext& context) {
        const std::lock_guard lock(context.messageMutex);
        if (!context.messageRing)
            return failed;
        for (const uint32_t offset :
             {Ring::LostPacketEvent, Ring::OverrideEvent, Ring::MissingBlock, Ring::EventReceived})
            messageCounter(context, offset).store(0);
        return ok;
    });
}

std::shared_ptr<void> Korva::KRGenTL::u3vBufferKeeper(uint64_t handle, uint64_t record)
{
    return clientModule().handedOut.find(handle, record).value_or(nullptr);
}

int U3V_setStreamEventCallback(uint64_t handle, U3VStreamEventCallback callback, void* user)
{
    return calls.withContext(handle, [&](DeviceContext& context) {
        context.streamEvents.set(callback, user);
        return ok;
    });
}

int U3V_getMaxBufferCount(uint64_t, uint32_t* count)
{
    if (!count)
        return failed;
    *count = maxBufferCount;
    return ok;
}

const char* U3V_getVersion(void)
{
    return ClientVersion;
}

const char* U3V_getDriverVersion(void)
{
    static NeverDestroyed<std::string> text;
    const char* result = nullptr;
    containExceptions("USB3 Vision driver call", [&] {
        const auto version = usb3VisionDriver()->version();
        if (!version)
            return;
        static std::mutex mutex;
        const std::lock_guard lock(mutex);
        *text = *version;
        result = text->c_str();
    });
    return result;
}
