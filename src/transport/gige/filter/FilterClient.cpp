#include "qxsdk/driver/gige_filter.h"

#include "foundation/utils/NeverDestroyed.h"
#include "transport/common/driver/DeviceRequest.h"
#include "transport/common/driver/DriverCalls.h"
#include "transport/common/driver/FamilyDriver.h"
#include "transport/common/driver/HandleTable.h"
#include "transport/gev/Reassembler.h"
#include "transport/gige/filter/DeviceContext.h"
#include "transport/gige/filter/RingDriver.h"

#include <cstring>

using namespace Korva;
using namespace Korva::KRGenTL;
using namespace Korva::KRGenTL::Filter;

namespace {

void onDriverCustomEvent(Bytes record);

struct DriverClientModule {
    const std::shared_ptr<Platform::Driver> ringDriver = makeRingDriver();
    THandleTable<DeviceContext> contexts;
    THandOutSet<ItemLoan> items;
    CNotificationThread notifications{"filterNotify", onDriverCustomEvent};
};

DriverClientModule& clientModule()
{
    static NeverDestroyed<DriverClientModule> state;
    return *state;
}

std::shared_ptr<Platform::Driver> driver()
{
    return familyDriver(Platform::DriverFamily::gigeFilter, clientModule().ringDriver);
}

void onDriverCustomEvent(Bytes record)
{
    Notification notification{};
    if (record.size() < offsetof(Notification, detail) + sizeof notification.detail)
        return;
    std::memcpy(&notification, record.data(), std::min(record.size(), sizeof notification));
    if (const std::shared_ptr<DeviceContext> context = clientModule().contexts.find(notification.handle))
        context->notify(notification);
}

THandleTable<DeviceContext>& contexts()
{
    return clientModule().contexts;
}

constexpr TDriverCalls<DeviceContext, bool> calls{{"filter-driver call", false}, false, contexts};

template <class Body>
bool withBlock(uint64_t handle, Body&& body)
{
    return calls.withContext(handle, [&](DeviceContext& context) {
        const std::shared_ptr<SharedBlock> block = context.block();
        if (block)
            body(*block);
        return block != nullptr;
    });
}

template <class T>
bool setBlockField(uint64_t handle, T StreamControlBlock::*field, T value)
{
    return withBlock(handle, [&](SharedBlock& block) { store(block.header().*field, value); });
}

template <class Slot, class Callback>
bool setCallback(uint64_t handle, Slot DeviceContext::*slot, Callback callback, void* user)
{
    return calls.withContext(handle, [&](DeviceContext& context) {
        (context.*slot).set(callback, user);
        return true;
    });
}

/// One request on a device that is opened for it.
bool requestOnce(uint32_t code, Bytes in, MutableBytes out)
{
    return calls.guarded([&] {
        const std::unique_ptr<Platform::Device> device = driver()->open(deviceName);
        return device && request(*device, code, in, out);
    });
}

bool openBinding(const BindRequest& binding, uint64_t& handle)
{
    DriverClientModule& client = clientModule();
    const std::shared_ptr<Platform::Driver> chosen = driver();
    chosen->listen([&client](Bytes record) { client.notifications.post(record); });

    uint64_t answer = 0;
    std::unique_ptr<Platform::Device> device = chosen->open(deviceName);
    if (!device || !request(*device, Code::Bind, bytesOf(binding), writableBytesOf(answer)))
        return false;

    const auto value = static_cast<uint32_t>(answer);
    const auto context = std::make_shared<DeviceContext>(value, std::move(device), client.items, client.notifications);
    if (!client.contexts.insert(value, context))
        return false;
    handle = value;
    return true;
}

} // namespace

bool isDriverInstalled(const uint8_t* mac)
{
    return mac != nullptr && requestOnce(Code::ServesAdapter, {mac, sizeof(Mac)}, {});
}

bool bindFilter(const uint8_t* mac, uint16_t port, uint64_t* handle)
{
    if (mac == nullptr || handle == nullptr)
        return false;
    BindRequest binding{.port = port};
    std::copy_n(mac, binding.mac.size(), binding.mac.begin());
    return calls.guarded([&] { return openBinding(binding, *handle); });
}

bool unbindFilter(uint64_t handle)
{
    return calls.guarded([&] {
        const std::shared_ptr<DeviceContext> context = clientModule().contexts.remove(handle);
        if (context)
            context->close();
        return context != nullptr;
    });
}

bool setFilterInfo(uint64_t handle, const SFilterInfo* info)
{
    return info != nullptr && info->bufferCount != 0 &&
           calls.withContext(handle, [&](DeviceContext& context) { return context.setFilterInfo(*info); });
}

bool setNeedResend(uint64_t handle, uint8_t on)
{
    return setBlockField(handle, &StreamControlBlock::resend, on);
}

bool setSingleResendMaxPacketNum(uint64_t handle, uint32_t packets)
{
    return setBlockField(handle, &StreamControlBlock::maxResendPackets, packets);
}

bool setMaxLostPacketNum(uint64_t handle, uint32_t packets)
{
    return setBlockField(handle, &StreamControlBlock::maxLostPackets, packets);
}

bool setResendRequestRetryByPacket(uint64_t handle, uint32_t retries)
{
    return setBlockField(handle, &StreamControlBlock::resendRetries, retries);
}

bool getStreamControlInfo(uint64_t handle, SStreamControlInfo* info)
{
    if (info == nullptr)
        return false;
    *info = {};
    return withBlock(handle, [&](SharedBlock& block) { *info = {load(block.header().interPacketTimeout)}; });
}

bool setStreamControlInfo(uint64_t handle, const SStreamControlInfo* info)
{
    return info != nullptr && setBlockField(handle, &StreamControlBlock::interPacketTimeout, info->interPacketTimeout);
}

bool startFilter(uint64_t handle, uint32_t grabStrategy)
{
    return calls.withContext(handle, [&](DeviceContext& context) { return context.start(grabStrategy); });
}

bool stopFilter(uint64_t handle)
{
    return calls.withContext(handle, [](DeviceContext& context) {
        context.stop();
        return true;
    });
}

bool clearFrameBuffer(uint64_t handle)
{
    return calls.withContext(handle, [](DeviceContext& context) { return context.clearFrames(); });
}

bool getDataItem(uint64_t handle, uint32_t timeoutMs, uint64_t* item)
{
    if (item == nullptr)
        return false;
    *item = 0;
    calls.withContext(handle, [&](DeviceContext& context) {
        *item = context.getItem(std::chrono::milliseconds(timeoutMs));
        return true;
    });
    return *item != 0;
}

bool releaseDataItem(uint64_t handle, uint64_t item)
{
    return calls.guarded([&] {
        const std::optional<ItemLoan> loan = clientModule().items.take(handle, item);
        return loan &&
               calls.withContext(handle, [&](DeviceContext& context) { return context.releaseItem(item, *loan); });
    });
}

bool getLostFrameCount(uint64_t handle, uint32_t* count)
{
    return count != nullptr &&
           withBlock(handle, [&](SharedBlock& block) { *count = lostFrameCount(block.statistics()); });
}

bool getStreamStatistics(uint64_t handle, SFilterStatistics* statistics)
{
    if (statistics == nullptr)
        return false;
    *statistics = {};
    return withBlock(handle, [&](SharedBlock& block) { *statistics = block.statistics(); });
}

bool resetStreamStatistics(uint64_t handle)
{
    return withBlock(handle, [](SharedBlock& block) { block.resetStatistics(); });
}

bool setStreamEventCallback(uint64_t handle, FilterStreamCallback callback, void* user)
{
    return setCallback(handle, &DeviceContext::streamCallback, callback, user);
}

bool setNetworkEventCallback(uint64_t handle, FilterNetworkCallback callback, void* user)
{
    return setCallback(handle, &DeviceContext::networkCallback, callback, user);
}

const char* getVersion()
{
    return "2.0.0.319582";
}

const char* getDriverVersion(void* /*unused*/)
{
    thread_local VersionText text;
    const bool answered = requestOnce(Code::Version, {}, writableBytesOf(text));
    text.back() = '\0';
    return answered ? text.data() : nullptr;
}
