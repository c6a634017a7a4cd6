// The exports that move files and blocks of bytes between a camera and the host.

#include "api/common/DeviceFiles.h"
#include "api/iqx/HandleCall.h"

using namespace DUzEre;
using namespace Korva::GenICam;

namespace {

template <class Operation>
int withFile(IQX_HANDLE handle, const char* pFullFileName, Operation operation, CallSite site = {})
{
    const auto body = [&](CCall& call, CIQXHandle& owner) {
        return operation(call, *owner.getCamera(), pFullFileName, IQX_ERR_GENERAL);
    };
    return withHandle(handle, {.needs = {QX_ARG(pFullFileName)}, .lines = linesAt(priorityTrace)}, body, site);
}

template <class Operation>
int withFile(IQX_HANDLE handle, const char* pFullFileName, IQX_ErrorList* pErrorList, Operation operation,
             CallSite site = {})
{
    const auto body = [&](CCall& call, CIQXHandle& owner) {
        return operation(call, *owner.getCamera(), pFullFileName, *pErrorList, IQX_ERR_GENERAL);
    };
    return withHandle(handle, {.needs = {QX_ARG(pFullFileName), QX_ARG(pErrorList)}, .lines = linesAt(priorityTrace)},
                      body, site);
}

template <class Bytes>
int transfer(IQX_HANDLE handle, Bytes* pBuffer, uint32_t* pLength, uint64_t (ICamera::*operation)(Bytes*, uint64_t),
             CallSite site = {})
{
    const auto body = [&](CCall&, CIQXHandle& owner) {
        *pLength = static_cast<uint32_t>(((*owner.getCamera()).*operation)(pBuffer, *pLength));
        return IQX_OK;
    };
    return withHandle(
        handle,
        {.needs = {QX_ARG(pBuffer), QX_ARG(pLength)}, .lines = linesAt(priorityTrace), .lookupPriority = priorityTrace},
        body, site);
}

} // namespace

int IQX_DownLoadGenICamXML(IQX_HANDLE handle, const char* pFullFileName)
{
    return withFile(handle, pFullFileName, downLoadGenICamXML);
}

int IQX_SaveDeviceCfg(IQX_HANDLE handle, const char* pFullFileName)
{
    return withFile(handle, pFullFileName, saveDeviceCfg);
}

int IQX_LoadDeviceCfg(IQX_HANDLE handle, const char* pFullFileName, IQX_ErrorList* pErrorList)
{
    return withFile(handle, pFullFileName, pErrorList, loadDeviceCfg);
}

int IQX_LoadDeviceCfgEx(IQX_HANDLE handle, const char* pFullFileName, IQX_ErrorList* pErrorList)
{
    return withFile(handle, pFullFileName, pErrorList, loadDeviceCfgEx);
}

int IQX_ReadUARTData(IQX_HANDLE handle, void* pBuffer, uint32_t* pLength)
{
    return transfer(handle, pBuffer, pLength, &ICamera::readUARTData);
}

int IQX_WriteUARTData(IQX_HANDLE handle, const void* pBuffer, uint32_t* pLength)
{
    return transfer(handle, pBuffer, pLength, &ICamera::writeUARTData);
}

int IQX_ReadUserPrivateData(IQX_HANDLE handle, void* pBuffer, uint32_t* pLength)
{
    return transfer(handle, pBuffer, pLength, &ICamera::readUserPrivateData);
}

int IQX_WriteUserPrivateData(IQX_HANDLE handle, const void* pBuffer, uint32_t* pLength)
{
    return transfer(handle, pBuffer, pLength, &ICamera::writeUserPrivateData);
}
