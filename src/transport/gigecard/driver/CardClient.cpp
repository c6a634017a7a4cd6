#include "qxsdk/driver/pcie_gige.h"

#include "foundation/utils/NeverDestroyed.h"
#include "transport/common/driver/DeviceRequest.h"
#include "transport/common/driver/DriverCalls.h"
#include "transport/common/driver/DriverDeviceIndex.h"
#include "transport/common/driver/FamilyDriver.h"
#include "transport/common/driver/HandleTable.h"
#include "transport/gigecard/driver/CardClient.h"
#include "transport/gigecard/driver/CardCodes.h"
#include "transport/gigecard/driver/CardContext.h"

#include <cstdio>
#include <cstring>

using namespace Korva;
using namespace Korva::KRGenTL;
using namespace Korva::KRGenTL::GigECard;
using Platform::RequestResult;

namespace {

struct DriverClientModule {
    THandleTable<CardContext> contexts;
    THandOutSet<SDriverLoan> handedOut;
    std::array<std::mutex, portCount> portMutexes; ///< one discovery per card port at a time
    /// The count-and-name-by-index functions, whose size query with a null buffer sets the size but fails.
    CDeviceIndexCalls deviceIndex{Platform::DriverFamily::gigeCard,
                                  {.ok = PCIE_GIGE_OK,
                                   .argument = PCIE_GIGE_E_ARGUMENT,
                                   .index = PCIE_GIGE_E_INDEX,
                                   .textTooSmall = PCIE_GIGE_E_TEXT_TOO_SMALL,
                                   .sizeOnly = PCIE_GIGE_E_ARGUMENT}};
};

DriverClientModule& clientModule()
{
    static NeverDestroyed<DriverClientModule> state;
    return *state;
}

THandleTable<CardContext>& contexts()
{
    return clientModule().contexts;
}

constexpr TDriverCalls<CardContext, int32_t> calls{
    {"capture-card driver call", PCIE_GIGE_E_REQUEST}, PCIE_GIGE_E_HANDLE, contexts};

std::shared_ptr<Platform::Driver> driver()
{
    return familyDriver(Platform::DriverFamily::gigeCard);
}

/// What each way of failing gives, for the requests that differ in it.
struct FailureCodes {
    int32_t refused;
    int32_t failed;
    int32_t timedOut;
};

constexpr FailureCodes requestFailed{PCIE_GIGE_E_REQUEST, PCIE_GIGE_E_REQUEST, PCIE_GIGE_E_TIMEOUT};
constexpr FailureCodes refusedAtOnce{PCIE_GIGE_E_REFUSED, PCIE_GIGE_E_REQUEST, PCIE_GIGE_E_TIMEOUT};

int32_t resultOf(RequestResult result, const FailureCodes& codes)
{
    switch (result) {
    case RequestResult::done: return PCIE_GIGE_OK;
    case RequestResult::refused: return codes.refused;
    case RequestResult::timedOut: return codes.timedOut;
    default: return codes.failed;
    }
}

/// A request with a time-out on the handle's device.
int32_t requestOn(CardContext& context, uint32_t code, Bytes in, MutableBytes out, uint32_t timeoutMs,
                  const FailureCodes& codes)
{
    return resultOf(context.device().request(code, in, out, std::chrono::milliseconds(timeoutMs)), codes);
}

int32_t requestOn(CardContext& context, uint32_t code, Bytes in, MutableBytes out, const FailureCodes& codes)
{
    return resultOf(context.device().request(code, in, out, Platform::Device::noTimeout), codes);
}

/// An output of the caller's, zeroed first so that nothing of an earlier answer can be taken for this one.
MutableBytes cleared(void* buffer, uint32_t length)
{
    std::memset(buffer, 0, length);
    return {static_cast<uint8_t*>(buffer), length};
}

Bytes bytesAt(const void* data, uint32_t length)
{
    return {static_cast<const uint8_t*>(data), length};
}

/// Sends bytes on the handle's device, through a handle that is taken as the device itself.
int32_t sendOn(PCIE_GIGE_HANDLE handle, uint32_t code, const void* data, const uint32_t* length,
               const FailureCodes& codes)
{
    if (handle == 0)
        return PCIE_GIGE_E_HANDLE;
    if (data == nullptr || length == nullptr)
        return PCIE_GIGE_E_ARGUMENT;
    return calls.withContext(
        handle, [&](CardContext& context) { return requestOn(context, code, bytesAt(data, *length), {}, codes); },
        PCIE_GIGE_E_REQUEST);
}

/// Receives the next packet of the handle's device, through a handle that is taken as the device itself.
int32_t receiveOn(PCIE_GIGE_HANDLE handle, uint32_t code, void* buffer, const uint32_t* length, uint32_t timeoutMs,
                  const FailureCodes& codes)
{
    if (handle == 0)
        return PCIE_GIGE_E_HANDLE;
    if (buffer == nullptr || length == nullptr)
        return PCIE_GIGE_E_ARGUMENT;
    return calls.withContext(
        handle,
        [&](CardContext& context) { return requestOn(context, code, {}, cleared(buffer, *length), timeoutMs, codes); },
        PCIE_GIGE_E_REQUEST);
}

bool isValidPath(const SGigECardOpenParam& param)
{
    const char* end = static_cast<const char*>(std::memchr(param.devicePath, '\0', sizeof param.devicePath));
    return end != nullptr && end != param.devicePath;
}

int32_t openContext(const SGigECardOpenParam& param, PCIE_GIGE_HANDLE& handle)
{
    std::unique_ptr<Platform::Device> device = driver()->open(param.devicePath);
    if (!device) {
        std::fputs("CreateFile is failed.\n", stdout);
        return PCIE_GIGE_E_REQUEST;
    }
    if (!request(*device, Code::Open, bytesOf(param)))
        return PCIE_GIGE_E_REQUEST;

    DriverClientModule& client = clientModule();
    const uint64_t opened = Platform::newDriverHandle();
    if (!client.contexts.insert(opened,
                                std::make_shared<CardContext>(opened, std::move(device), param.port, client.handedOut)))
        return PCIE_GIGE_E_REQUEST;
    handle = opened;
    return PCIE_GIGE_OK;
}

} // namespace

const char* PCIE_GIGE_getVersion(void)
{
    return "1.0.0.360742";
}

const char* PCIE_GIGE_getDriverVersion(void)
{
    return clientModule().deviceIndex.driverVersion(calls);
}

int32_t PCIE_GIGE_getNumDevices(uint32_t* count)
{
    return clientModule().deviceIndex.numDevices(count, calls);
}

int32_t PCIE_GIGE_getDeviceID(uint32_t index, char* buffer, uint32_t* size)
{
    return clientModule().deviceIndex.deviceId(index, buffer, size);
}

int32_t PCIE_GIGE_openDevice(const SGigECardOpenParam* param, PCIE_GIGE_HANDLE* handle)
{
    // The port picks one of the card's fixed resources, so one that the card cannot have is refused.
    if (param == nullptr || handle == nullptr || !isValidPath(*param) || param->port >= portCount)
        return PCIE_GIGE_E_ARGUMENT;
    return calls.guarded([&] { return openContext(*param, *handle); });
}

int32_t PCIE_GIGE_closeDevice(PCIE_GIGE_HANDLE handle)
{
    if (handle == 0)
        return PCIE_GIGE_E_HANDLE;
    return calls.guarded([&] {
        const std::shared_ptr<CardContext> context = clientModule().contexts.remove(handle);
        if (!context)
            return PCIE_GIGE_E_ARGUMENT;
        context->stop();
        return PCIE_GIGE_OK;
    });
}

// The functions below that the card's own protocol uses take the handle as the device itself: one that is not open
// fails as a request to a closed device would.

int32_t PCIE_GIGE_getDeviceInfo(PCIE_GIGE_HANDLE handle, SGigECardDeviceInfo* info)
{
    if (handle != 0 && info == nullptr)
        return PCIE_GIGE_E_ARGUMENT;
    return calls.withContext(
        handle,
        [&](CardContext& context) {
            return requestOn(context, Code::DeviceInfo, {}, cleared(info, sizeof *info), requestFailed);
        },
        PCIE_GIGE_E_REQUEST);
}

int32_t PCIE_GIGE_setDeviceInfo(PCIE_GIGE_HANDLE handle, const SGigECardSetInfo* info)
{
    if (handle != 0 && info == nullptr)
        return PCIE_GIGE_E_ARGUMENT;
    return calls.withContext(
        handle,
        [&](CardContext& context) {
            return requestOn(context, Code::SetDeviceInfo, bytesOf(*info), {}, requestFailed);
        },
        PCIE_GIGE_E_REQUEST);
}

int32_t PCIE_GIGE_froceBoardIp(PCIE_GIGE_HANDLE handle, const SGigECardBoardNetInfo* info)
{
    if (handle != 0 && info == nullptr)
        return PCIE_GIGE_E_ARGUMENT;
    return calls.withContext(handle, [&](CardContext& context) {
        return requestOn(context, Code::ForceBoardIp, bytesOf(*info), {}, requestFailed);
    });
}

int32_t PCIE_GIGE_writeBoardRegister(PCIE_GIGE_HANDLE handle, const void* data, const uint32_t* length)
{
    return sendOn(handle, Code::WriteBoard, data, length, refusedAtOnce);
}

int32_t PCIE_GIGE_readBoardRegister(PCIE_GIGE_HANDLE handle, void* buffer, const uint32_t* length, uint32_t timeoutMs)
{
    return receiveOn(handle, Code::ReadBoard, buffer, length, timeoutMs, refusedAtOnce);
}

int32_t PCIE_GIGE_setEventCallback(PCIE_GIGE_HANDLE handle, PCIE_GIGE_EventCallback callback, void* context)
{
    return calls.withContext(handle, [&](CardContext& found) {
        found.setCallback(callback, context);
        return PCIE_GIGE_OK;
    });
}

int32_t PCIE_GIGE_softTrigger(PCIE_GIGE_HANDLE handle, int32_t value)
{
    if (handle != 0 && value >= 255)
        return PCIE_GIGE_E_ARGUMENT;
    return calls.withContext(handle, [&](CardContext& context) {
        return requestOn(context, Code::SoftTrigger, bytesOf(value), {}, requestFailed);
    });
}

int32_t PCIE_GIGE_enumCameras(PCIE_GIGE_HANDLE handle, SGigECardCameraList* list)
{
    if (handle != 0 && list == nullptr)
        return PCIE_GIGE_E_ARGUMENT;
    return calls.withContext(handle, [&](CardContext& context) {
        const std::lock_guard lock(clientModule().portMutexes[context.port()]);
        list->count = 0;
        const int32_t result = requestOn(context, Code::EnumCameras, bytesOf(*list), writableBytesOf(*list),
                                         {PCIE_GIGE_E_REFUSED, PCIE_GIGE_E_REFUSED, PCIE_GIGE_E_REFUSED});
        list->count = std::min<uint32_t>(list->count, std::size(list->answers));
        return result;
    });
}

int32_t PCIE_GIGE_froceCameraIp(PCIE_GIGE_HANDLE handle, const SGigECardForceIpRequest* request, void* answer,
                                const uint32_t* answerSize)
{
    if (handle == 0)
        return PCIE_GIGE_E_HANDLE;
    if (request == nullptr || request->length == 0 || request->length > sizeof *request || answer == nullptr ||
        answerSize == nullptr)
        return PCIE_GIGE_E_ARGUMENT;
    return calls.withContext(handle, [&](CardContext& context) {
        return requestOn(context, Code::ForceCameraIp, bytesAt(request, request->length), cleared(answer, *answerSize),
                         request->waitMs, refusedAtOnce);
    });
}

int32_t PCIE_GIGE_negotiatePacketSize(PCIE_GIGE_HANDLE handle, const SGigECardUdpRequest* request,
                                      uint16_t* receivedSize)
{
    if (handle == 0)
        return PCIE_GIGE_E_HANDLE;
    if (request == nullptr || request->length > 982 || request->cardPort == 0 || request->cameraPort == 0 ||
        receivedSize == nullptr)
        return PCIE_GIGE_E_ARGUMENT;
    return calls.withContext(handle, [&](CardContext& context) {
        return requestOn(context, Code::NegotiatePacket, bytesOf(*request), cleared(receivedSize, 2), request->waitMs,
                         refusedAtOnce);
    });
}

int32_t PCIE_GIGE_writeCameraRegisterUDP(PCIE_GIGE_HANDLE handle, const void* data, const uint32_t* length,
                                         SGigECardUdpTarget target)
{
    if (handle == 0)
        return PCIE_GIGE_E_HANDLE;
    if (data == nullptr || length == nullptr)
        return PCIE_GIGE_E_ARGUMENT;
    return calls.withContext(
        handle,
        [&](CardContext& context) {
            const int32_t aimed = requestOn(context, Code::SetUdpTarget, bytesOf(target), {}, requestFailed);
            return aimed != PCIE_GIGE_OK ? aimed
                                         : requestOn(context, Code::SendUdp, bytesAt(data, *length), {}, requestFailed);
        },
        PCIE_GIGE_E_REQUEST);
}

int32_t PCIE_GIGE_writeCameraRegister(PCIE_GIGE_HANDLE handle, const void* data, const uint32_t* length)
{
    return sendOn(handle, Code::WriteCamera, data, length, requestFailed);
}

int32_t PCIE_GIGE_readCameraRegister(PCIE_GIGE_HANDLE handle, void* buffer, const uint32_t* length, uint32_t timeoutMs)
{
    return receiveOn(handle, Code::ReadCamera, buffer, length, timeoutMs, requestFailed);
}

int32_t PCIE_GIGE_startStream(PCIE_GIGE_HANDLE handle, const SGigECardStreamConfig* config, uint32_t grabStrategy)
{
    if (handle == 0 || config == nullptr)
        return PCIE_GIGE_E_HANDLE;
    if (config->frameSize == 0 || config->bufferCount == 0 || config->bufferCount > MostDriverBuffers)
        return PCIE_GIGE_E_ARGUMENT;
    return calls.withContext(handle, [&](CardContext& context) { return context.start(*config, grabStrategy); });
}

int32_t PCIE_GIGE_stopStream(PCIE_GIGE_HANDLE handle)
{
    return calls.withContext(handle, [](CardContext& context) { return context.stop(); });
}

int32_t PCIE_GIGE_getBuffer(PCIE_GIGE_HANDLE handle, uint64_t* address, uint32_t timeoutMs)
{
    if (handle == 0)
        return PCIE_GIGE_E_HANDLE;
    if (address == nullptr)
        return PCIE_GIGE_E_ARGUMENT;
    *address = 0;
    return calls.withContext(handle, [&](CardContext& context) {
        return context.getBuffer(*address, std::chrono::milliseconds(timeoutMs));
    });
}

int32_t PCIE_GIGE_queueBuffer(PCIE_GIGE_HANDLE handle, uint64_t address)
{
    if (handle == 0)
        return PCIE_GIGE_E_HANDLE;
    if (address == 0)
        return PCIE_GIGE_E_ARGUMENT;
    return calls.withContext(handle, [&](CardContext& context) { return context.queueBuffer(address); });
}

int32_t PCIE_GIGE_getStreamStatistics(PCIE_GIGE_HANDLE handle, SGigECardStreamStatistics* statistics)
{
    if (handle == 0)
        return PCIE_GIGE_E_HANDLE;
    if (statistics == nullptr)
        return PCIE_GIGE_E_ARGUMENT;
    *statistics = {};
    return calls.withContext(handle, [&](CardContext& context) { return context.statistics(*statistics); });
}

int32_t PCIE_GIGE_resetStreamStatistics(PCIE_GIGE_HANDLE handle)
{
    return calls.withContext(handle, [](CardContext& context) { return context.resetStatistics(); });
}

int32_t PCIE_GIGE_clearFrameBuffer(PCIE_GIGE_HANDLE handle)
{
    return calls.withContext(
        handle, [](CardContext& context) { return requestOn(context, Code::ClearFrames, {}, {}, requestFailed); });
}

std::optional<std::shared_ptr<const void>> Korva::KRGenTL::gigeCardBufferMemory(uint64_t handle, uint64_t address)
{
    return memoryOf(clientModule().handedOut, handle, address);
}
