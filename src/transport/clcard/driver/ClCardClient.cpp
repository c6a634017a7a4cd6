/*
 * Implements the C interface to the capture card driver on top of one context per open port.
 * Opening a port sends the driver an open record and puts a new context in the handle table; later
 * calls check their arguments, find the context by handle and let it, or a single driver request,
 * do the work. Closing takes the handle out of the table first and then shuts the context down.
 * Notifications run the other way: the family's listener posts each record to a notification
 * thread, which finds the context by the handle in the record and passes the event to its
 * callback.
 */
#include "qxsdk/driver/pcie_cl.h"

#include "foundation/utils/NeverDestroyed.h"
#include "transport/clcard/driver/ClCardClient.h"
#include "transport/clcard/driver/ClCardCodes.h"
#include "transport/clcard/driver/ClCardContext.h"
#include "transport/common/driver/DeviceRequest.h"
#include "transport/common/driver/DriverCalls.h"
#include "transport/common/driver/DriverDeviceIndex.h"
#include "transport/common/driver/FamilyDriver.h"
#include "transport/common/driver/HandleTable.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace Korva;
using namespace Korva::KRGenTL;
using namespace Korva::KRGenTL::ClCard;
using Platform::RequestResult;

namespace {

// Declared ahead because the module below names it in an initializer, while its body needs the
// finished module.
void onDriverNotification(Bytes record);

// The state that all open ports share. Each context is built with references to the loan set and
// the notification thread, and its destructor clears its loans, so both must outlive every
// context.
struct DriverClientModule {
    THandleTable<ClCardContext> contexts;
    THandOutSet<SDriverLoan> handedOut;
    CNotificationThread notifications{"clCardNotify", onDriverNotification};
    /// The count-and-name-by-index functions, whose size query with a null buffer succeeds.
    CDeviceIndexCalls deviceIndex{Platform::DriverFamily::clCard,
                                  {.ok = PCIE_CL_OK,
                                   .argument = PCIE_CL_E_ARGUMENT,
                                   .index = PCIE_CL_E_INDEX,
                                   .textTooSmall = PCIE_CL_E_TEXT_TOO_SMALL,
                                   .sizeOnly = PCIE_CL_OK}};
};

DriverClientModule& clientModule()
{
    static NeverDestroyed<DriverClientModule> state;
    return *state;
}

// Handed to `calls` as a function, because a compile-time constant cannot hold a table that is
// made on first use.
THandleTable<ClCardContext>& contexts()
{
    return clientModule().contexts;
}

constexpr TDriverCalls<ClCardContext, int32_t> calls{
    {"CameraLink card driver call", PCIE_CL_E_REQUEST}, PCIE_CL_E_HANDLE, contexts};

std::shared_ptr<Platform::Driver> driver()
{
    return familyDriver(Platform::DriverFamily::clCard);
}

// Copies the value out, since a field in a byte record need not be aligned for its type. There is
// no bounds check here: the caller must have checked the size.
template <class T>
T valueAt(Bytes data, uint32_t offset)
{
    T value{};
    std::memcpy(&value, data.data() + offset, sizeof value);
    return value;
}

/// The family's notifications: the event's identity, then its data, whose u32 at 4 is 0 for a stream event.
void onDriverNotification(Bytes record)
{
    // The size test has to come first, because the comparison reads 16 bytes of the record. The 16
    // bytes of identity and 40 of data make 56, which covers the last field, First, at 36 to 39 of
    // the data.
    if (record.size() < Notice::Data + Notice::DataSize ||
        !std::equal(std::begin(Notice::Guid), std::end(Notice::Guid), record.begin()))
        return;
    const Bytes data = record.subspan(Notice::Data);
    if (valueAt<uint32_t>(data, Notice::Kind) != 0)
        return;
    const auto handle = valueAt<uint64_t>(data, Notice::Handle);
    // The shared pointer keeps the context alive through the callback even if another thread
    // closes the port meanwhile. A record that arrives after the handle has left the table is
    // dropped.
    const std::shared_ptr<ClCardContext> context = clientModule().contexts.find(handle);
    if (!context)
        return;
    // The driver's order differs from the callback's, with Second at 32 before First at 36, so the
    // fields are copied one by one. The event lives on this stack, and its address is good only
    // until the call below returns.
    CLCardStreamEvent event{};
    event.first = valueAt<uint32_t>(data, Notice::First);
    event.second = valueAt<uint32_t>(data, Notice::Second);
    event.third = valueAt<uint64_t>(data, Notice::Third);
    event.fourth = valueAt<uint64_t>(data, Notice::Fourth);
    context->streamEvents()(handle, &event);
}

// Folds each way a request can fail into one code. A call that must tell a time-out from a
// failure, such as PCIE_CL_readRegister, asks the device itself.
int32_t requestOn(ClCardContext& context, uint32_t code, Bytes in = {}, MutableBytes out = {})
{
    return request(context.device(), code, in, out) ? PCIE_CL_OK : PCIE_CL_E_REQUEST;
}

} // namespace

const char* PCIE_CL_getVersion(void)
{
    return "1.0.0.360743";
}

const char* PCIE_CL_getDriverVersion(void)
{
    return clientModule().deviceIndex.driverVersion(calls);
}

int32_t PCIE_CL_getNumDevices(uint32_t* count)
{
    return clientModule().deviceIndex.numDevices(count, calls);
}

int32_t PCIE_CL_getDeviceID(uint32_t index, char* buffer, uint32_t* size)
{
    return clientModule().deviceIndex.deviceId(index, buffer, size);
}

int32_t PCIE_CL_openDevice(const CLCardOpenInfo* info, PCIE_CL_HANDLE* handle)
{
    if (info == nullptr || handle == nullptr)
        return PCIE_CL_E_ARGUMENT;
    // The search stops at the end of the field, so a path without a terminator is refused instead
    // of being read past its end. An empty path is refused too.
    const char* end = static_cast<const char*>(std::memchr(info->devicePath, '\0', sizeof info->devicePath));
    if (end == nullptr || end == info->devicePath)
        return PCIE_CL_E_ARGUMENT;
    return calls.guarded([&] {
        const std::shared_ptr<Platform::Driver> family = driver();
        // The listener is in place before the device is opened, so that no notification of the new
        // port comes too early for it.
        family->listen([](Bytes record) { clientModule().notifications.post(record); });
        std::unique_ptr<Platform::Device> device = family->open(info->devicePath);
        if (!device) {
            std::fputs("CreateFile is failed.\n", stdout);
            return PCIE_CL_E_REQUEST;
        }
        // Built afresh, so that whatever follows the terminator in the caller's path field does
        // not reach the driver. For a path of three characters, three bytes are copied and the
        // zeros after them end the text.
        CLCardOpenInfo record{};
        record.port = info->port;
        std::memcpy(record.devicePath, info->devicePath, static_cast<size_t>(end - info->devicePath));
        if (!request(*device, Code::Open, bytesOf(record)))
            return PCIE_CL_E_REQUEST;
        DriverClientModule& client = clientModule();
        // The handle is chosen before the context is built, because the context writes it into its
        // stream block and files its loans under it. The caller's variable is set only once the
        // table has taken the context, so a failed open leaves it unchanged.
        const uint64_t opened = Platform::newDriverHandle();
        if (!client.contexts.insert(opened, std::make_shared<ClCardContext>(opened, std::move(device), client.handedOut,
                                                                            client.notifications)))
            return PCIE_CL_E_MEMORY;
        *handle = opened;
        return PCIE_CL_OK;
    });
}

int32_t PCIE_CL_closeDevice(PCIE_CL_HANDLE handle)
{
    if (handle == 0)
        return PCIE_CL_E_HANDLE;
    return calls.guarded([&] {
        // Taking the handle out first means that later calls no longer find the port, and that a
        // second close gets PCIE_CL_E_ARGUMENT.
        const std::shared_ptr<ClCardContext> context = clientModule().contexts.remove(handle);
        if (!context)
            return PCIE_CL_E_ARGUMENT;
        // Stops a running stream and waits for event fetches under way. Another call that still
        // holds the context keeps it alive until that call ends.
        context->close();
        return PCIE_CL_OK;
    });
}

int32_t PCIE_CL_getDeviceInfo(PCIE_CL_HANDLE handle, CLCardBoardInfo* info)
{
    // A zero handle passes this test whatever the pointer is, so that the handle lookup decides
    // the result. Several calls below do the same.
    if (handle != 0 && info == nullptr)
        return PCIE_CL_E_ARGUMENT;
    return calls.withContext(handle, [&](ClCardContext& context) {
        *info = {};
        // The record was cleared just before, so a field that the driver leaves alone reads as
        // zero.
        return requestOn(context, Code::BoardInfo, {}, writableBytesOf(*info));
    });
}

int32_t PCIE_CL_setDeviceInfo(PCIE_CL_HANDLE handle, const CLCardBoardSetting* setting)
{
    if (handle != 0 && setting == nullptr)
        return PCIE_CL_E_ARGUMENT;
    return calls.withContext(
        handle, [&](ClCardContext& context) { return requestOn(context, Code::SetBoard, bytesOf(*setting)); });
}

int32_t PCIE_CL_writeRegister(PCIE_CL_HANDLE handle, const uint8_t* data, uint32_t* size, uint32_t)
{
    if (handle != 0 && (data == nullptr || size == nullptr))
        return PCIE_CL_E_ARGUMENT;
    return calls.withContext(handle, [&](ClCardContext& context) {
        // The size is read but not written back, so the caller does not learn from it how many
        // bytes were taken.
        return requestOn(context, Code::WriteSerial, {data, *size});
    });
}

/// The driver writes the next packet into the buffer and says not how much of it came: the buffer is cleared first,
/// so that nothing of an earlier answer passes for this one.
int32_t PCIE_CL_readRegister(PCIE_CL_HANDLE handle, uint8_t* buffer, uint32_t* size, uint32_t timeoutMs)
{
    if (handle != 0 && (buffer == nullptr || size == nullptr))
        return PCIE_CL_E_ARGUMENT;
    return calls.withContext(handle, [&](ClCardContext& context) {
        // The request may fill exactly the size given, and that size is left as it was: the caller
        // must tell the packet's length from its content.
        const MutableBytes room(buffer, *size);
        std::fill(room.begin(), room.end(), uint8_t{0});
        switch (context.device().request(Code::ReadSerial, {}, room, std::chrono::milliseconds(timeoutMs))) {
        case RequestResult::done: return PCIE_CL_OK;
        case RequestResult::timedOut: return PCIE_CL_E_TIMEOUT;
        default: return PCIE_CL_E_REQUEST;
        }
    });
}

int32_t PCIE_CL_startStream(PCIE_CL_HANDLE handle, CLCardStreamParam* param, uint32_t grabStrategy)
{
    // A null parameter block gives the handle code here, not the argument code.
    if (handle == 0 || param == nullptr)
        return PCIE_CL_E_HANDLE;
    // The context only caps the count, so zero has to be stopped here. It writes the cap back to
    // the caller's block: a request for 40 buffers comes back as 32.
    if (param->bufferSize == 0 || param->bufferCount == 0)
        return PCIE_CL_E_ARGUMENT;
    return calls.withContext(handle, [&](ClCardContext& context) { return context.start(*param, grabStrategy); });
}

int32_t PCIE_CL_stopStream(PCIE_CL_HANDLE handle)
{
    // Without a running stream the result is PCIE_CL_E_STREAM_STATE. Otherwise the stream counts
    // as stopped and the call succeeds, whatever the driver answers.
    return calls.withContext(handle, [](ClCardContext& context) { return context.stop(); });
}

int32_t PCIE_CL_getBuffer(PCIE_CL_HANDLE handle, uint64_t* address, uint32_t timeoutMs)
{
    if (handle == 0)
        return PCIE_CL_E_HANDLE;
    if (address == nullptr)
        return PCIE_CL_E_ARGUMENT;
    *address = 0;
    // The address is already zero at this point and the context sets it only on success, so a
    // time-out or a missing slot leaves zero behind. A buffer handed out is on loan until
    // PCIE_CL_queueBuffer returns it.
    return calls.withContext(handle, [&](ClCardContext& context) {
        return context.getBuffer(*address, std::chrono::milliseconds(timeoutMs));
    });
}

int32_t PCIE_CL_queueBuffer(PCIE_CL_HANDLE handle, uint64_t address)
{
    if (handle == 0)
        return PCIE_CL_E_HANDLE;
    if (address == 0)
        return PCIE_CL_E_ARGUMENT;
    // The loan ends here, so queueing the same address twice gives PCIE_CL_E_ARGUMENT the second
    // time. A buffer whose ring was released meanwhile is accepted without a driver request.
    return calls.withContext(handle, [&](ClCardContext& context) { return context.queueBuffer(address); });
}

int32_t PCIE_CL_setStreamEventCallback(PCIE_CL_HANDLE handle, PCIE_CL_StreamEventCallback callback, void* user)
{
    return calls.withContext(handle, [&](ClCardContext& context) {
        // The callback runs from onDriverNotification, not on the thread that sets it, so what
        // `user` points to must be usable there.
        context.streamEvents().set(callback, user);
        return PCIE_CL_OK;
    });
}

int32_t PCIE_CL_softTrigger(PCIE_CL_HANDLE handle, int32_t value)
{
    // The largest value accepted is 254.
    if (handle != 0 && value >= 255)
        return PCIE_CL_E_ARGUMENT;
    return calls.withContext(
        handle, [&](ClCardContext& context) { return requestOn(context, Code::SoftTrigger, bytesOf(value)); });
}

int32_t PCIE_CL_getStreamStatistics(PCIE_CL_HANDLE handle, CLCardStreamStatistics* statistics)
{
    if (handle == 0)
        return PCIE_CL_E_HANDLE;
    if (statistics == nullptr)
        return PCIE_CL_E_ARGUMENT;
    *statistics = {};
    // The figures come from the block shared with the driver, without a request. A raw frame rate
    // of 2997 reads as 29.97, and before a block exists the caller gets zeros and
    // PCIE_CL_E_STREAM_STATE.
    return calls.withContext(handle, [&](ClCardContext& context) { return context.statistics(*statistics); });
}

int32_t PCIE_CL_resetStreamStatistics(PCIE_CL_HANDLE handle)
{
    return calls.withContext(handle, [](ClCardContext& context) { return context.resetStatistics(); });
}

int32_t PCIE_CL_clearFrameBuffer(PCIE_CL_HANDLE handle)
{
    return calls.withContext(handle, [](ClCardContext& context) { return requestOn(context, Code::ClearFrames); });
}

int32_t PCIE_CL_openEvent(PCIE_CL_HANDLE handle, CLCardEventParam* param)
{
    if (handle != 0 && param == nullptr)
        return PCIE_CL_E_ARGUMENT;
    // The context writes its limits back to the caller's record: a count of 1 becomes 2, and a
    // size of 4096 becomes 1024. A ring that exists already is used again with the measures it was
    // made with.
    return calls.withContext(handle, [&](ClCardContext& context) { return context.openEvent(*param); });
}

int32_t PCIE_CL_getEventBuffer(PCIE_CL_HANDLE handle, CLCardEventBuffer* buffer, uint32_t timeoutMs)
{
    if (handle == 0)
        return PCIE_CL_E_HANDLE;
    if (buffer == nullptr)
        return PCIE_CL_E_ARGUMENT;
    // An empty stop token never asks for a stop, so this fetch ends with an event, the time-out or
    // a close.
    return clCardGetEventBuffer(handle, *buffer, timeoutMs, {});
}

int32_t PCIE_CL_queueEventBuffer(PCIE_CL_HANDLE handle)
{
    // Until this call the ring's ready number stays set, and another fetch would return the same
    // event. The data pointer from the fetch leads into the ring's own buffer, so the caller must
    // be done with it first.
    return calls.withContext(handle, [](ClCardContext& context) { return context.queueEvent(); });
}

int32_t PCIE_CL_closeEvent(PCIE_CL_HANDLE handle)
{
    return calls.withContext(handle, [](ClCardContext& context) {
        // The driver's answer is ignored. The context keeps its ring, which a later
        // PCIE_CL_openEvent hands to the driver again.
        request(context.device(), Code::CloseEvent);
        return PCIE_CL_OK;
    });
}

int32_t Korva::KRGenTL::clCardGetEventBuffer(uint64_t handle, CLCardEventBuffer& buffer, uint32_t timeoutMs,
                                             const std::stop_token& cancel)
{
    if (handle == 0)
        return PCIE_CL_E_HANDLE;
    return calls.guarded([&]() -> int32_t {
        // The fetch counts from the moment that the handle table gives it the context, before a close can take the
        // handle out, and lets go of the context before it is uncounted: while it counts, the handle table or a close
        // that waits for it holds the context too, so the close is the last to let go and the port is closed when it
        // returns. One that comes after the close's flag is refused by getEvent().
        std::shared_ptr<ClCardContext> held =
            contexts().find(handle, [](ClCardContext& found) { found.enterEventFetch(); });
        if (!held)
            return PCIE_CL_E_HANDLE;
        ClCardContext& context = *held;
        // Stands as the result if the fetch throws before it gives one.
        int32_t result = PCIE_CL_E_REQUEST;
        // An exception must not skip leaveEventFetch() below: the count would stay above zero and
        // close() would wait forever.
        containExceptions("CameraLink card driver call",
                          [&] { result = context.getEvent(buffer, std::chrono::milliseconds(timeoutMs), cancel); });
        held.reset();
        context.leaveEventFetch();
        return result;
    });
}

std::optional<std::shared_ptr<const void>> Korva::KRGenTL::clCardBufferMemory(uint64_t handle, uint64_t address)
{
    // Asks the loan set and not the handle table. The entry was made when the buffer was handed
    // out, and it goes when the buffer is queued again or its context is destroyed.
    return memoryOf(clientModule().handedOut, handle, address);
}
