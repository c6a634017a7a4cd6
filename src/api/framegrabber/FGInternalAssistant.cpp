// The exports that reach the registers and memory of a card or camera, past its features. A card handle reaches the
// card itself.

#include "api/common/RawAccess.h"
#include "api/framegrabber/FGCall.h"

using namespace Korva::GenICam;
using DUzEre::CallSite;
using DUzEre::priorityInfo;

namespace {

/// The register bodies log their own lines.
template <class Access>
int withAccess(void* handle, std::initializer_list<Argument> needs, Access access, CallSite site = {})
{
    return withEitherDevice(
        handle, needs, [&](const CCall& call, FGDevice& device) { return access(call, device.handle->getCamera()); },
        site);
}

} // namespace

int IQX_FG_InternalReadReg(void* handle, uint64_t regAddress, uint64_t* pRegValue, uint32_t* pLength)
{
    return withAccess(handle, {QX_ARG(pRegValue), QX_ARG(pLength)}, [&](const CCall& call, const ICameraPtr& camera) {
        return readReg(call, priorityInfo, camera, regAddress, *pRegValue, *pLength);
    });
}

int IQX_FG_InternalWriteReg(void* handle, uint64_t regAddress, uint64_t regValue, uint32_t* pLength)
{
    return withAccess(handle, {QX_ARG(pLength)}, [&](const CCall& call, const ICameraPtr& camera) {
        return writeReg(call, priorityInfo, camera, regAddress, regValue, *pLength);
    });
}

int IQX_FG_InternalReadMemory(void* handle, uint64_t address, uint8_t* pBuffer, uint32_t* pLength)
{
    return withAccess(handle, {QX_ARG(pBuffer), QX_ARG(pLength)}, [&](const CCall& call, const ICameraPtr& camera) {
        return readMemory(call, priorityInfo, camera, address, pBuffer, *pLength);
    });
}

int IQX_FG_InternalWriteMemory(void* handle, uint64_t address, uint8_t* pBuffer, uint32_t* pLength)
{
    return withAccess(handle, {QX_ARG(pBuffer), QX_ARG(pLength)}, [&](const CCall& call, const ICameraPtr& camera) {
        return writeMemory(call, priorityInfo, camera, address, pBuffer, *pLength);
    });
}
