#include "api/common/RawAccess.h"

#include "core/camera/InternalAssistant.h"

#include <optional>

namespace Korva::GenICam {
namespace {

struct Request {
    const char* operation;
    int priority; ///< of the begin and end lines
    uint64_t address;
    std::optional<uint64_t> value; ///< only of a register
    uint32_t& length;
};

void logRequest(const CCall& call, int priority, const char* first, const char* second, const Request& request)
{
    if (request.value) {
        QX_LOG_AT(call.site(), priority,
                  "%s%s regAddress=0x%" PRIx64 ", regValue=%" PRIu64 ", length=%u, SerialNumber=[%s]", first, second,
                  request.address, *request.value, request.length, call.serialNumber());
    } else {
        QX_LOG_AT(call.site(), priority, "%s%s regAddress=0x%" PRIx64 ", length=%u, SerialNumber=[%s]", first, second,
                  request.address, request.length, call.serialNumber());
    }
}

template <class Data>
int access(const CCall& call, const ICameraPtr& camera, const Request& request,
           bool (IAssistant::*operation)(uint64_t, Data, uint32_t&), Data data)
{
    logRequest(call, request.priority, "begin", ",", request);
    uint32_t length = request.length;
    const Memory::TSharedPtr<IAssistant> assistant = CInternalAssistantEx::getInstance(camera);
    if (!assistant || !((*assistant).*operation)(request.address, data, length)) {
        logRequest(call, DUzEre::priorityError, request.operation, " failed!", request);
        return IQX_ERR_ACCESS;
    }
    request.length = length;
    QX_LOG_AT(call.site(), request.priority, "end, SerialNumber=[%s]", call.serialNumber());
    return IQX_OK;
}

} // namespace

int readReg(const CCall& call, int priority, const ICameraPtr& camera, uint64_t address, uint64_t& value,
            uint32_t& length)
{
    return access(call, camera, {"readReg", priority, address, value, length}, &IAssistant::readReg, &value);
}

int writeReg(const CCall& call, int priority, const ICameraPtr& camera, uint64_t address, uint64_t value,
             uint32_t& length)
{
    return access(call, camera, {"writeReg", priority, address, value, length}, &IAssistant::writeReg, value);
}

int readMemory(const CCall& call, int priority, const ICameraPtr& camera, uint64_t address, uint8_t* buffer,
               uint32_t& length)
{
    return access(call, camera, {"readMemory", priority, address, std::nullopt, length}, &IAssistant::readMemory,
                  buffer);
}

int writeMemory(const CCall& call, int priority, const ICameraPtr& camera, uint64_t address, const uint8_t* buffer,
                uint32_t& length)
{
    return access(call, camera, {"writeMemory", priority, address, std::nullopt, length}, &IAssistant::writeMemory,
                  buffer);
}

} // namespace Korva::GenICam
