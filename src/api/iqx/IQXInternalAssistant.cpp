// The exports that reach a camera's registers and memory. They serve service tools, so a busy handle does not stop
// them.

#include "api/common/RawAccess.h"
#include "api/iqx/HandleCall.h"

using namespace Korva::GenICam;

int IQX_InternalReadReg(IQX_HANDLE handle, uint64_t regAddress, uint64_t* pRegValue, uint32_t* pLength)
{
    return withHandle(handle, {.needs = {QX_ARG(pRegValue), QX_ARG(pLength)}, .gate = Gate::none},
                      [&](CCall& call, CIQXHandle& owner) {
                          return readReg(call, DUzEre::priorityTrace, owner.getCamera(), regAddress, *pRegValue,
                                         *pLength);
                      });
}

int IQX_InternalWriteReg(IQX_HANDLE handle, uint64_t regAddress, uint64_t regValue, uint32_t* pLength)
{
    return withHandle(handle, {.needs = {QX_ARG(pLength)}, .gate = Gate::none}, [&](CCall& call, CIQXHandle& owner) {
        return writeReg(call, DUzEre::priorityTrace, owner.getCamera(), regAddress, regValue, *pLength);
    });
}

int IQX_InternalReadMemory(IQX_HANDLE handle, uint64_t address, void* pBuffer, uint32_t* pLength)
{
    return withHandle(handle, {.needs = {QX_ARG(pBuffer), QX_ARG(pLength)}, .gate = Gate::none},
                      [&](CCall& call, CIQXHandle& owner) {
                          return readMemory(call, DUzEre::priorityTrace, owner.getCamera(), address,
                                            static_cast<uint8_t*>(pBuffer), *pLength);
                      });
}

int IQX_InternalWriteMemory(IQX_HANDLE handle, uint64_t address, const void* pBuffer, uint32_t* pLength)
{
    const auto* bytes = static_cast<const uint8_t*>(pBuffer);
    return withHandle(handle, {.needs = {QX_ARG(pBuffer), QX_ARG(pLength)}, .gate = Gate::none},
                      [&](CCall& call, CIQXHandle& owner) {
                          return writeMemory(call, DUzEre::priorityTrace, owner.getCamera(), address, bytes, *pLength);
                      });
}
