/*
 * Implements the C calls of the PCIe driver client over one process-wide module of open contexts,
 * lent buffers and a notification thread. Opening a device stores a PcieContext under a new
 * handle; later calls check their arguments, find the context by that handle and pass the work to
 * it or to its device. Results come back as PCIE codes, data through the caller's pointers. Driver
 * events take a separate path: the listener posts the raw record, and the notification thread
 * decodes it and runs the callback of the handle it names.
 */
#include "qxsdk/driver/pcie.h"

#include "foundation/utils/NeverDestroyed.h"
#include "transport/common/driver/DeviceRequest.h"
#include "transport/common/driver/DriverCalls.h"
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

// The table of contexts is declared before notifications, so what the thread's handler searches is
// built first. openContext gives each context references to handedOut and notifications, so both
// must outlive the contexts.
struct DriverClientModule {
    THandleTable<PcieContext> contexts;
    THandOutSet<SDriverLoan> handedOut;
    CNotificationThread notifications{"pcieNotify", onDriverNotification};
    /// The count-and-name-by-index functions, whose size query with a null buffer succeeds.
    CDeviceIndexCalls deviceIndex{Platform::DriverFamily::pcie,
                                  {.ok = PCIE_OK,
                                   .argument = PCIE_E_ARGUMENT,
                                   .index = PCIE_E_INDEX,
                                   .textTooSmall = PCIE_E_TEXT_TOO_SMALL,
                                   .sizeOnly = PCIE_OK}};
};

DriverClientModule& clientModule()
{
    // Built on first use and never torn down, so a late call or notification during process exit
    // still finds its tables.
    static NeverDestroyed<DriverClientModule> state;
    return *state;
}

THandleTable<PcieContext>& contexts()
{
    return clientModule().contexts;
}

constexpr TDriverCalls<PcieContext, int32_t> calls{{"PCIe driver call", PCIE_E_REQUEST}, PCIE_E_HANDLE, contexts};

std::shared_ptr<Platform::Driver> driver()
{
    return familyDriver(Platform::DriverFamily::pcie);
}

/// On the notification thread: the event of an open device goes to its callback, outside every lock.
void onDriverNotification(Bytes record)
{
    EventNotification notice{};
    // A record shorter than the 40 bytes of the notice is dropped; of a longer one only the start
    // is read.
    if (record.size() < sizeof notice)
        return;
    std::memcpy(&notice, record.data(), sizeof notice);
    if (notice.zero != 0)
        return;
    // The shared pointer keeps the context alive through the callback even if another thread
    // closes the device meanwhile; an event for a handle already closed is dropped.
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
    // The listener only posts the record, so the thread that delivers it does not run a user's
    // callback.
    found->listen([](Bytes record) { clientModule().notifications.post(record); });
    std::unique_ptr<Platform::Device> device = found->open(path);
    if (!device)
        return PCIE_E_REQUEST;
    DriverClientModule& client = clientModule();
    const uint64_t opened = Platform::newDriverHandle();
    auto context = std::make_shared<PcieContext>(opened, std::move(device), client.handedOut, client.notifications);
    if (!client.contexts.insert(opened, context))
        return PCIE_E_REQUEST;
    // Written last, so a failed open leaves the caller's handle as it was.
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
    return clientModule().deviceIndex.driverVersion(calls);
}

int32_t PCIE_getNumDevices(uint32_t* count)
{
    return clientModule().deviceIndex.numDevices(count, calls);
}

int32_t PCIE_getDeviceID(uint32_t index, char* buffer, uint32_t* size)
{
    return clientModule().deviceIndex.deviceId(index, buffer, size);
}

int32_t PCIE_openDevice(const char* path, PCIE_HANDLE* handle)
{
    if (path == nullptr || *path == '\0' || handle == nullptr)
        return PCIE_E_ARGUMENT;
    return calls.guarded([&] { return openContext(path, *handle); });
}

int32_t PCIE_closeDevice(PCIE_HANDLE handle)
{
    if (handle == 0)
        return PCIE_E_HANDLE;
    return calls.guarded([&] {
        // Removal comes first: from here new calls cannot find the handle, and of two concurrent
        // closes just one gets the context. Calls already inside hold their own shared pointer, so
        // the context goes with its last user.
        const std::shared_ptr<PcieContext> context = clientModule().contexts.remove(handle);
        if (!context)
            return PCIE_E_HANDLE;
        // The result of stop is ignored, as the handle is gone whatever it says.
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
    return calls.withContext(handle, [&](PcieContext& context) {
        // Waits without limit until the packet is sent; the camera's reply is fetched separately
        // with PCIE_readRegister.
        return resultOf(context.device().request(Code::SendPacket, {data, *length}, {}, Platform::Device::noTimeout));
    });
}

// The length is input only: it must not exceed the room in buffer, since that many bytes are
// cleared and offered to the driver, and the size of the received packet is not reported.
int32_t PCIE_readRegister(PCIE_HANDLE handle, uint8_t* buffer, const uint32_t* length, uint32_t timeoutMs)
{
    if (handle == 0)
        return PCIE_E_HANDLE;
    if (buffer == nullptr || length == nullptr)
        return PCIE_E_ARGUMENT;
    return calls.withContext(handle, [&](PcieContext& context) {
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
    if (bufferSize == 0 || bufferCount == 0 || bufferCount > MostDriverBuffers)
        return PCIE_E_ARGUMENT;
    return calls.withContext(handle, [&](PcieContext& context) { return context.start(bufferSize, bufferCount); });
}

int32_t PCIE_stopStream(PCIE_HANDLE handle)
{
    return calls.withContext(handle, [](PcieContext& context) { return context.stop(); });
}

int32_t PCIE_getBuffer(PCIE_HANDLE handle, uint64_t* buffer, uint32_t timeoutMs)
{
    if (handle == 0)
        return PCIE_E_HANDLE;
    if (buffer == nullptr)
        return PCIE_E_ARGUMENT;
    *buffer = 0;
    // The address was cleared above, so a call that gets no buffer leaves 0, which
    // PCIE_queueBuffer refuses.
    return calls.withContext(
        handle, [&](PcieContext& context) { return context.getBuffer(*buffer, std::chrono::milliseconds(timeoutMs)); });
}

int32_t PCIE_queueBuffer(PCIE_HANDLE handle, uint64_t buffer)
{
    if (handle == 0)
        return PCIE_E_HANDLE;
    if (buffer == 0)
        return PCIE_E_ARGUMENT;
    return calls.withContext(handle, [&](PcieContext& context) { return context.queueBuffer(buffer); });
}

int32_t PCIE_setEventCallback(PCIE_HANDLE handle, PCIE_EventCallback callback, void* user)
{
    return calls.withContext(handle, [&](PcieContext& context) {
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
    return calls.withContext(handle, [&](PcieContext& context) {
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
    // Without counters to read, the call fails with PCIE_E_STREAM_STATE and the caller's record
    // stays zeroed.
    return calls.withContext(handle, [&](PcieContext& context) { return context.statistics(*statistics); });
}

int32_t PCIE_resetStreamStatistics(PCIE_HANDLE handle)
{
    return calls.withContext(handle, [](PcieContext& context) { return context.resetStatistics(); });
}

std::optional<std::shared_ptr<const void>> Korva::KRGenTL::pcieBufferMemory(uint64_t handle, uint64_t address)
{
    // The set of lent buffers is shared by all open devices, so a loan is looked up by handle and
    // address together.
    return memoryOf(clientModule().handedOut, handle, address);
}
