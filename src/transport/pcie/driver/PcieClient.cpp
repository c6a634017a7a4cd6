#include "qxsdk/driver/pcie.h"

#include "foundation/utils/Contain.h"
#include "foundation/utils/NeverDestroyed.h"
#include "transport/common/driver/DeviceRequest.h"
#include "transport/common/driver/DriverDeviceIndex.h"
#include "transport/common/driver/FamilyDriver.h"
#include "transport/common/driver/HandleTable.h"
#include "transport/pcie/driver/PcieClient.h"
#include "transport/pcie/driver/PcieCodes.h"
#include "transport/pcie/driver/PcieContext.h"

#include <cstring>

using namespace Korva;
using namespace Korva::KRGenTL;
using namespace Korva::KRGenTL::PcieDriver;
using Platform::RequestResult;

namespace {

void onDriverNotification(Bytes record);

struct DriverClientModule {
    THandleTable<PcieContext> contexts;
    THandOutSet<SDriverLoan> handedOut;
    CNotificationThread notifications{"pcieNotify", onDriverNotification};
    CDriverDeviceIndex deviceIndex;
};

DriverClientModule& clientModule()
{
    static NeverDestroyed<DriverClientModule> state;
    return *state;
}

std::shared_ptr<Platform::Driver> driver()
{
    return familyDriver(Platform::DriverFamily::pcie);
}

/// On the notification thread: the event of an open device goes to its callback, outside every lock.
void onDriverNotification(Bytes record)
{
    EventNotification notice{};
    if (record.size() < sizeof notice)
        return;
    std::memcpy(&notice, record.data(), sizeof notice);
    if (notice.zero != 0)
        return;
    const std::shared_ptr<PcieContext> context = clientModule().contexts.find(notice.handle);
    if (!context)
        return;
    PCIeEventRecord event{};
    event.first = notice.first;
    event.second = notice.second;
    event.third = notice.third;
    event.fourth = notice.fourth;
    context->events()(notice.handle, &event);
}

/// The body of an exported function: `onThrow` when it throws.
template <class Body>
int32_t guarded(Body&& body, int32_t onThrow = PCIE_E_REQUEST)
{
    int32_t result = onThrow;
    containExceptions("PCIe driver call", [&] { result = body(); });
    return result;
}

/// Runs the body on the handle's context, which it holds meanwhile.
template <class Body>
int32_t withContext(PCIE_HANDLE handle, Body&& body)
{
    if (handle == 0)
        return PCIE_E_HANDLE;
    return guarded([&] {
        const std::shared_ptr<PcieContext> context = clientModule().contexts.find(handle);
        return context ? body(*context) : PCIE_E_HANDLE;
    });
}

int32_t resultOf(RequestResult result)
{
    switch (result) {
    case RequestResult::done: return PCIE_OK;
    case RequestResult::timedOut: return PCIE_E_TIMEOUT;
    default: return PCIE_E_REQUEST;
    }
}

int32_t openContext(const char* path, PCIE_HANDLE& handle)
{
    const std::shared_ptr<Platform::Driver> found = driver();
    found->listen([](Bytes record) { clientModule().notifications.post(record); });
    std::unique_ptr<Platform::Device> device = found->open(path);
    if (!device)
        return PCIE_E_REQUEST;
    DriverClientModule& client = clientModule();
    const uint64_t opened = Platform::newDriverHandle();
    auto context = std::make_shared<PcieContext>(opened, std::move(device), client.handedOut, client.notifications);
    if (!client.contexts.insert(opened, context))
        return PCIE_E_REQUEST;
    handle = opened;
    return PCIE_OK;
}

} // namespace

const char* PCIE_getVersion(void)
{
    return ClientVersion;
}

const char* PCIE_getDriverVersion(void)
{
    const char* text = nullptr;
    guarded([&] {
        text = clientModule().deviceIndex.version(*driver());
        return PCIE_OK;
    });
    return text;
}

int32_t PCIE_getNumDevices(uint32_t* count)
{
    if (count == nullptr)
        return PCIE_E_ARGUMENT;
    *count = 0;
    return guarded([&] {
        *count = clientModule().deviceIndex.refresh(*driver());
        return PCIE_OK;
    });
}

int32_t PCIE_getDeviceID(uint32_t index, char* buffer, uint32_t* size)
{
    const CDriverDeviceIndex& deviceIndex = clientModule().deviceIndex;
    if (!deviceIndex.has(index))
        return PCIE_E_INDEX;
    if (size == nullptr)
        return PCIE_E_ARGUMENT;
    switch (deviceIndex.copyName(index, buffer, *size)) {
    case CDriverDeviceIndex::Name::copied:
    case CDriverDeviceIndex::Name::sizeOnly: return PCIE_OK;
    case CDriverDeviceIndex::Name::noDevice: return PCIE_E_INDEX;
    case CDriverDeviceIndex::Name::bufferTooSmall: return PCIE_E_TEXT_TOO_SMALL;
    }
    return PCIE_E_ARGUMENT;
}

int32_t PCIE_openDevice(const char* path, PCIE_HANDLE* handle)
{
    if (path == nullptr || *path == '\0' || handle == nullptr)
        return PCIE_E_ARGUMENT;
    return guarded([&] { return openContext(path, *handle); });
}

int32_t PCIE_closeDevice(PCIE_HANDLE handle)
{
    if (handle == 0)
        return PCIE_E_HANDLE;
    return guarded([&] {
        const std::shared_ptr<PcieContext> context = clientModule().contexts.remove(handle);
        if (!context)
            return PCIE_E_HANDLE;
        context->stop();
        return PCIE_OK;
    });
}

int32_t PCIE_writeRegister(PCIE_HANDLE handle, const uint8_t* data, const uint32_t* length)
{
    if (handle == 0)
        return PCIE_E_HANDLE;
    if (data == nullptr || length == nullptr)
        return PCIE_E_ARGUMENT;
    return withContext(handle, [&](PcieContext& context) {
        return resultOf(context.device().request(Code::SendPacket, {data, *length}, {}, Platform::Device::noTimeout));
    });
}

int32_t PCIE_readRegister(PCIE_HANDLE handle, uint8_t* buffer, const uint32_t* length, uint32_t timeoutMs)
{
    if (handle == 0)
        return PCIE_E_HANDLE;
    if (buffer == nullptr || length == nullptr)
        return PCIE_E_ARGUMENT;
    return withContext(handle, [&](PcieContext& context) {
        // Zeroed, so that what a short packet leaves cannot be taken for a part of it.
        std::memset(buffer, 0, *length);
        return resultOf(
            context.device().request(Code::ReceivePacket, {}, {buffer, *length}, std::chrono::milliseconds(timeoutMs)));
    });
}

int32_t PCIE_startStream(PCIE_HANDLE handle, uint32_t bufferSize, uint32_t bufferCount)
{
    if (handle == 0)
        return PCIE_E_HANDLE;
    if (bufferSize == 0 || bufferCount == 0)
        return PCIE_E_ARGUMENT;
    return withContext(handle, [&](PcieContext& context) { return context.start(bufferSize, bufferCount); });
}

int32_t PCIE_stopStream(PCIE_HANDLE handle)
{
    return withContext(handle, [](PcieContext& context) { return context.stop(); });
}

int32_t PCIE_getBuffer(PCIE_HANDLE handle, uint64_t* buffer, uint32_t timeoutMs)
{
    if (handle == 0)
        return PCIE_E_HANDLE;
    if (buffer == nullptr)
        return PCIE_E_ARGUMENT;
    *buffer = 0;
    return withContext(
        handle, [&](PcieContext& context) { return context.getBuffer(*buffer, std::chrono::milliseconds(timeoutMs)); });
}

int32_t PCIE_queueBuffer(PCIE_HANDLE handle, uint64_t buffer)
{
    if (handle == 0)
        return PCIE_E_HANDLE;
    if (buffer == 0)
        return PCIE_E_ARGUMENT;
    return withContext(handle, [&](PcieContext& context) { return context.queueBuffer(buffer); });
}

int32_t PCIE_setEventCallback(PCIE_HANDLE handle, PCIE_EventCallback callback, void* user)
{
    return withContext(handle, [&](PcieContext& context) {
        context.events().set(callback, user);
        return PCIE_OK;
    });
}

int32_t PCIE_softTrigger(PCIE_HANDLE handle, int32_t value)
{
    if (handle == 0)
        return PCIE_E_HANDLE;
    if (value >= 255)
        return PCIE_E_ARGUMENT;
    return withContext(handle, [&](PcieContext& context) {
        return request(context.device(), Code::SoftTrigger, bytesOf(value)) ? PCIE_OK : PCIE_E_REQUEST;
    });
}

int32_t PCIE_getStreamStatistics(PCIE_HANDLE handle, PCIeStreamStatistics* statistics)
{
    if (handle == 0)
        return PCIE_E_HANDLE;
    if (statistics == nullptr)
        return PCIE_E_ARGUMENT;
    *statistics = {};
    return withContext(handle, [&](PcieContext& context) { return context.statistics(*statistics); });
}

int32_t PCIE_resetStreamStatistics(PCIE_HANDLE handle)
{
    return withContext(handle, [](PcieContext& context) { return context.resetStatistics(); });
}

std::optional<std::shared_ptr<const void>> Korva::KRGenTL::pcieBufferMemory(uint64_t handle, uint64_t address)
{
    return memoryOf(clientModule().handedOut, handle, address);
}
