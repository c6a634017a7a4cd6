#include "api/iqx/HandleCall.h"
#include "core/upgrade/LocalUpgrade.h"
#include "qxsdk/iqx.h"

using namespace Korva::GenICam;
using DUzEre::priorityInfo;
using DUzEre::priorityTrace;

namespace {

int localUpgrade(const CCall& call, const char* key, const IQX_UpgradeParam& param)
{
    SUpgradeOptions options;
    options.mode = param.modeFlag != 0 ? 2 : 4;

    int answer = QX_CU_InitBeforeUpgrade(key, &options);
    if (answer == upgradeOk)
        answer = QX_CU_CallStartUpgrade(key, param.pFullFilePath);
    if (answer != upgradeOk)
        return call.fail(IQX_ERR_NOT_SUPPORTED, "Camera[%s] Upgrade Init Fail[0x%x]", key, answer);
    return IQX_OK;
}

int getUpgradeProcess(const CCall& call, const char* key, int* process)
{
    const int answer = QX_CU_CallUpgradeProgress(key, process);
    if (answer != upgradeOk)
        return call.fail(IQX_ERR_NOT_SUPPORTED, "Camera[%s] get processss Fail[0x%x]", key, answer);
    return IQX_OK;
}

} // namespace

int IQX_LocalUpgrade(IQX_HANDLE handle, const IQX_UpgradeParam* pstUpGradeParam)
{
    const Argument path{pstUpGradeParam ? pstUpGradeParam->pFullFilePath : nullptr, "pstUpGradeParam->pFullFilePath"};
    return withHandle(handle,
                      {.needs = {QX_ARG(pstUpGradeParam), path},
                       .lines = linesAt(priorityInfo),
                       .gate = Gate::none,
                       .lookupPriority = priorityTrace},
                      [&](CCall& call, CIQXHandle& owner) {
                          if (owner.session().refreshCamera()->isConnected())
                              return IQX_ERR_ALREADY_CONNECTED;
                          return call.endAnyway(localUpgrade(call, owner.session().getKey(), *pstUpGradeParam));
                      });
}

int IQX_GetUpgradeProcess(IQX_HANDLE handle, int* pProcess)
{
    return withHandle(handle,
                      {.needs = {QX_ARG(pProcess)},
                       .lines = linesAt(priorityTrace),
                       .gate = Gate::none,
                       .lookupPriority = priorityTrace},
                      [&](CCall& call, CIQXHandle& owner) {
                          return call.endAnyway(getUpgradeProcess(call, owner.session().getKey(), pProcess));
                      });
}
