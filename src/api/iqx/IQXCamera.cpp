// The exports that open and close a camera, describe it, and set up its GigE Vision connection.

#include "api/common/DeviceRecord.h"
#include "api/iqx/HandleCall.h"
#include "qxsdk/genicam/GigECamera.h"

#include <bit>
#include <cstring>

using namespace DUzEre;
using namespace Korva::GenICam;

namespace {

/// The lines of an open follow the handle's budget, so it logs them itself and passes the gate after them.
int open(CCall& call, CIQXHandle& owner, const Lines& lines, uint32_t permission, CIQXHandle::SubnetCheck check)
{
    // Logged before the gate, so that a refused open leaves its line too.
    call.begin(lines);
    // Strict also refuses while the lost camera is being waited for, when no activity is running
    // but the recovery will connect by itself.
    if (isBusy(owner, Gate::strict))
        return IQX_ERR_GENERAL;
    return owner.open(call, static_cast<ICamera::ECameraAccessPermission>(permission), check);
}

/// Runs `body(view)` on a GigE Vision camera.
template <class Body>
int withGigEView(const CCall& call, CIQXHandle& owner, Body body)
{
    // A camera that offers no GigE Vision view ends here as not supported, so the bodies can rely
    // on a valid one.
    const IGigECameraPtr view = IGigECamera::getInstance(owner.session().refreshCamera());
    return view ? body(*view) : call.fail(IQX_ERR_NOT_SUPPORTED, "The gigeCameraSptr is NULL!");
}

} // namespace

int IQX_Open(IQX_HANDLE handle)
{
    // No gate here, because open() applies the strict one itself after logging.
    return withHandle(handle, {.gate = Gate::none}, [](CCall& call, CIQXHandle& owner) {
        const Lines lines = linesAt(owner.openLogBudget().peek(priorityInfo));
        // Differs from IQX_OpenEx() in two ways: the permission is fixed to control, and the
        // subnet check leaves out one case that the other includes.
        return open(call, owner, lines, IQX_ACCESS_CONTROL, CIQXHandle::SubnetCheck::exceptBehindCard);
    });
}

int IQX_OpenEx(IQX_HANDLE handle, uint32_t accessPermission)
{
    return withHandle(handle, {.gate = Gate::none}, [&](CCall& call, CIQXHandle& owner) {
        const Lines lines =
            linesAt(owner.openLogBudget().peek(priorityInfo), ", accessPermission=[%d]", accessPermission);
        return open(call, owner, lines, accessPermission, CIQXHandle::SubnetCheck::all);
    });
}

int IQX_Close(IQX_HANDLE handle)
{
    // Without a gate a close reaches the handle during a recovery too, and owner.close() decides
    // what becomes of it.
    return withHandle(handle, {.lines = linesAt(priorityInfo), .gate = Gate::none},
                      [](CCall& call, CIQXHandle& owner) { return owner.close(call); });
}

bool IQX_IsOpen(IQX_HANDLE handle)
{
    return askHandle(handle, [](CCall&, CIQXHandle& owner, bool& answer) {
        // Asks the camera and not the handle, so a connection that another front end has made
        // counts as open as well.
        answer = owner.getCamera()->isConnected();
        return IQX_OK;
    });
}

int IQX_GetDeviceInfo(IQX_HANDLE handle, IQX_DeviceInfo* pDevInfo)
{
    return withHandle(handle, {.needs = {QX_ARG(pDevInfo)}, .lines = linesAt(priorityTrace), .gate = Gate::none},
                      [&](CCall&, CIQXHandle& owner) {
                          // Fields that getDevicesInfo() does not fill then read as zero and not
                          // as what the caller's memory held.
                          std::memset(pDevInfo, 0, sizeof *pDevInfo);
                          getDevicesInfo(owner.session().refreshCamera(), *pDevInfo);
                          return IQX_OK;
                      });
}

int IQX_GIGE_ForceIpAddress(IQX_HANDLE handle, const char* pIpAddress, const char* pSubnetMask, const char* pGateway)
{
    // True if exactly one of mask and gateway is null: a mask without a gateway compares false
    // with true and is rejected. Both null compare equal and go on to forceIpAddress() as they
    // are. A null address skips this test and is left to the argument check of withHandle().
    if (pIpAddress && !pSubnetMask != !pGateway) {
        QX_LOG_ERROR("SubnetMask or Gateway is NULL!");
        return IQX_ERR_PARAM;
    }
    const auto force = [&](CCall& call, CIQXHandle& owner) {
        // Comes before the GigE Vision test, so a connected camera of another kind is reported as
        // connected, not as unsupported.
        if (owner.getCamera()->isConnected())
            return call.fail(IQX_ERR_ALREADY_CONNECTED, "force ip failed, camera is connected.");
        return withGigEView(call, owner, [&](IGigECamera& view) {
            const bool taken = view.forceIpAddress(pIpAddress, pSubnetMask, pGateway);
            return taken ? IQX_OK : call.fail(IQX_ERR_IP, "forceIpAddress failed!");
        });
    };
    return withHandle(handle, {.needs = {QX_ARG(pIpAddress)}, .lines = linesAt(priorityInfo)}, force);
}

int IQX_GIGE_GetAccessPermission(IQX_HANDLE handle, uint32_t* pAccessPermission)
{
    const auto ask = [&](CCall& call, CIQXHandle& owner) {
        return withGigEView(call, owner, [&](IGigECamera& view) {
            *pAccessPermission = view.getAccessPermission();
            // The value is known only now, too late for the lines given at the start of the call.
            call.addToEnd(", accessPermission=[%d]", *pAccessPermission);
            return IQX_OK;
        });
    };
    return withHandle(handle,
                      {.needs = {QX_ARG(pAccessPermission)}, .lines = linesAt(priorityTrace), .gate = Gate::none}, ask);
}

int IQX_GIGE_SetAnswerTimeout(IQX_HANDLE handle, uint16_t timeoutMs)
{
    // Names no gate and so gets the default one, unlike the exports that only read and pass
    // Gate::none.
    return withHandle(handle, {.lines = linesAt(priorityTrace)}, [&](CCall& call, CIQXHandle& owner) {
        return withGigEView(call, owner, [&](IGigECamera& view) {
            return view.setAnswerTimeout(timeoutMs) ? IQX_OK : call.fail(IQX_ERR_ACCESS, "setAnswerTimeout failed!");
        });
    });
}

int IQX_GIGE_SetTransmissionType(IQX_HANDLE handle, IQX_TransmissionType transmissionType)
{
    return withHandle(
        handle, {.lines = linesAt(priorityInfo), .gate = Gate::none}, [&](CCall& call, CIQXHandle& owner) {
            // Copies the bytes as they are. It compiles only if both types have the same size, but
            // it does not compare their fields, so a change to the layout of one must be made in
            // the other.
            const auto transmission = std::bit_cast<ICamera::_STRANSMISSION_TYPE>(transmissionType);
            // Goes to the camera directly and not through withGigEView(), so the camera's own
            // answer decides whether the setting is supported.
            const int answer = owner.getCamera()->setTransmissionType(transmission);
            // Zero means success. Another number appears only in the log line, while the
            // application gets the general error.
            return answer == 0 ? IQX_OK : call.fail(IQX_ERR_GENERAL, "Set Transmission type failed(%d)!", answer);
        });
}
