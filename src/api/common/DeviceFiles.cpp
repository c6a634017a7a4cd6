/*
 * Passes file operations on to the camera and turns its answers into IQX_OK, or into the caller's
 * failure code with an error line. The download answers true for success, the other operations 0.
 * Both loads end in finishLoad(), which also hands over the names of the parameters that failed.
 */
#include "api/common/DeviceFiles.h"

#include "foundation/utils/Text.h"

namespace Korva::GenICam {

namespace {

using Names = Infra::TVector<Infra::CString>;

int finishLoad(const CCall& call, const char* operation, int answer, const Names& failed, IQX_ErrorList& errors,
               int failure)
{
    const int result = answer == 0 ? IQX_OK : call.fail(failure, "%s failed!", operation);

    constexpr uint32_t Room = IQX_MAX_ERROR_LIST_NUM;
    const auto count = static_cast<uint32_t>(failed.size());
    if (count > Room) {
        QX_LOG_AT(call.site(), DUzEre::priorityWarn, "Load device cfg error param count [%u] is more than [%u]!", count,
                  Room);
    }
    // The list has a fixed number of places: of Room + 3 failed names the first Room are copied,
    // and the warning above gives the full count. Without failed names the count is 0, and the
    // entries keep their old contents.
    errors.count = std::min(count, Room);
    for (uint32_t i = 0; i < errors.count; ++i)
        copyText(errors.names[i], failed[i].view());
    return call.endAnyway(result);
}

} // namespace

int downLoadGenICamXML(const CCall& call, ICamera& camera, const char* path, int failure)
{
    return camera.downLoadGenICamXML(path) ? IQX_OK : call.fail(failure, "downLoadGenICamXML failed!");
}

int saveDeviceCfg(const CCall& call, ICamera& camera, const char* path, int failure)
{
    return camera.saveDeviceCfg(path) == 0 ? IQX_OK : call.fail(failure, "saveDeviceCfg failed!");
}

int loadDeviceCfg(const CCall& call, ICamera& camera, const char* path, IQX_ErrorList& errors, int failure)
{
    Names failed;
    const int answer = camera.loadDeviceCfg(path, failed);
    return finishLoad(call, "loadDeviceCfg", answer, failed, errors, failure);
}

int loadDeviceCfgEx(const CCall& call, ICamera& camera, const char* path, IQX_ErrorList& errors, int failure)
{
    Names failed;
    const int answer = camera.loadDeviceCfgEx(path, failed, false);
    return finishLoad(call, "loadDeviceCfgEx", answer, failed, errors, failure);
}

} // namespace Korva::GenICam
