#include "qxsdk/driver/u3v_.h"

#include "foundation/utils/ByteWriter.h"
#include "foundation/utils/Contain.h"
#include "foundation/utils/NeverDestroyed.h"
#include "transport/common/driver/DeviceRequest.h"
#include "transport/common/driver/DriverCallback.h"
#include "transport/common/driver/HandleTable.h"
#include "transport/usb3/driver/DriverProtocol.h"
#include "transport/usb3/driver/Usb3VisionDriver.h"

#include <cstring>

using namespace Korva;
using namespace Korva::KRGenTL;
using namespace Korva::KRGenTL::U3vDriver;

namespace {

constexpr int ok = 0;
constexpr int failed = -1;
constexpr uint32_t maxBufferCount = 16;

void onDriverNotification(Bytes record);

struct DriverClientModule {
    CNotificationThread notifications{"u3vNotify", onDriverNotification};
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

    const uint64_t handle;
    const std::unique_ptr<Platform::Device> device;
    TDriverCallback<const U3VStatusEvent*> status{clientModule().notifications};
};

THandleTable<DeviceContext>& contexts()
{
    static NeverDestroyed<THandleTable<DeviceContext>> table;
    return *table;
}

void onDriverNotification(Bytes record)
{
    StatusNotification notice{};
    if (record.size() < sizeof notice)
        return;
    std::memcpy(&notice, record.data(), sizeof notice);
    if (notice.kind != NotificationKind::deviceStatus)
        return;
    const std::shared_ptr<DeviceContext> context = contexts().find(notice.handle);
    if (!context)
        return;
    U3VStatusEvent event{};
    event.status = notice.status;
    event.mode = notice.mode;
    event.slave = notice.slave;
    event.flag = notice.flag;
    context->status(notice.handle, &event);
}

/// The body of an exported function: -1 when it throws.
template <class Body>
int guarded(Body&& body)
{
    int result = failed;
    containExceptions("USB3 Vision driver call", [&] { result = body(); });
    return result;
}

template <class Body>
int withContext(uint64_t handle, Body&& body)
{
    return guarded([&] {
        const std::shared_ptr<DeviceContext> context = contexts().find(handle);
        return context ? body(*context) : failed;
    });
}

int send(uint64_t handle, uint32_t code, const U3VControlBuffer* buffer)
{
    if (!buffer || !buffer->data || buffer->length + sizeof(ControlHeader) > MaxSendRequest)
        return failed;
    return withContext(handle, [&](DeviceContext& context) {
        const std::vector<uint8_t> request =
            ByteWriter().le32(buffer->length).le32(buffer->timeout).bytes(Bytes(buffer->data, buffer->length)).take();
        const auto result = context.device->request(code, request, {}, std::chrono::milliseconds(buffer->timeout));
        return result == Platform::RequestResult::done ? ok : failed;
    });
}

} // namespace

int U3V_isDriverInstalled(void)
{
    return guarded([] { return usb3VisionDriver()->version() ? ok : failed; });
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
    return guarded([&] { return contexts().remove(handle) ? ok : failed; });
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
    if (!buffer || !buffer->data || buffer->length + ReceivedDataOffset > MaxReceiveRequest)
        return failed;
    return withContext(handle, [&](DeviceContext& context) {
        const ControlHeader header{buffer->length, buffer->timeout};
        std::vector<uint8_t> answer(ReceivedDataOffset + buffer->length);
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
    return withContext(handle, [](DeviceContext& context) {
        static_cast<void>(request(*context.device, Code::ResetDevice));
        return ok;
    });
}

int U3V_setDeviceStatusCallback(uint64_t handle, U3VStatusCallback callback, void* user)
{
    return withContext(handle, [&](DeviceContext& context) {
        context.status.set(callback, user);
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
