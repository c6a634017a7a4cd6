/*
 * Finds which devices take part in a grab and passes commands, locks and holds to them: a camera
 * alone, or a camera and the capture card in front of it. CCardKeyMap matches the two by key and
 * CInternalSystem turns the key into a device, while the technology() row of the device's type
 * decides whether a partner is sought and on which side. A command goes to one device; the
 * parameter lock and the geometry hold go to both.
 */
#include "core/acquisition/AcquisitionCommands.h"

#include "core/camera/CameraImpl.h"
#include "core/registry/CardKeyMap.h"
#include "core/registry/InternalSystem.h"
#include "core/registry/Technology.h"
#include "log/Log.h"

namespace Korva::GenICam {
namespace {

CameraPtr findPartner(const Infra::CString& ownKey, const Infra::CString& partnerKey)
{
    // A key mapped to itself counts as no partner, so a device is not paired with itself and then
    // locked or held twice.
    if (partnerKey.empty() || partnerKey == ownKey)
        return {};
    return CInternalSystem::getInstance()->getCameraPtr(partnerKey);
}

bool isMonitored(const CameraPtr& camera)
{
    if (camera->getType() != CInternalCamera::typeGige)
        return false;
    // Starts as unknown, so a failed read that leaves it untouched is logged and then counts as
    // not monitored.
    auto permission = CInternalCamera::accessPermissionUnknown;
    if (!camera->getInternalAccessPermission(permission))
        QX_LOG_ERROR("get accessPermission failed!");
    return permission == CInternalCamera::accessPermissionMonitor;
}

bool execute(const CameraPtr& camera, const char* command)
{
    const Infra::CString key = camera->getKey();
    if (!camera->isConnected(true)) {
        QX_LOG_WARN("Excute command:%s failed, cameraKey:%s not connected.", command, key.c_str());
        return false;
    }
    QX_LOG_TRACE("Exeute command:%s cameraKey:%s.", command, key.c_str());
    CInternalParameterNode node(camera, command);
    if (!node.isValid() || !(node.isAvailable() || node.isWriteable())) {
        QX_LOG_WARN("Excute command:%s failed, node is invalid. cameraKey:%s.", command, key.c_str());
        return false;
    }
    if (!node.execute()) {
        QX_LOG_ERROR("Excute command:%s failed, cameraKey:%s", command, key.c_str());
        return false;
    }
    return true;
}

/// The other device that takes part in a grab on `camera`, if any.
CameraPtr partnerInGrab(const CameraPtr& camera)
{
    const Technology& row = technology(camera->getType());
    if (row.streamsForCamera)
        return cameraBehindCard(camera);
    if (row.streamsThroughCard)
        return cardInFrontOf(camera);
    return {};
}

bool writeLock(const CameraPtr& device, bool locked)
{
    CInternalParameterNode node(device, "TLParamsLocked");
    return node.isValid() && node.setIntValue(locked ? 1 : 0);
}

} // namespace

CameraPtr cameraBehindCard(const CameraPtr& card)
{
    const Infra::CString key = card->getKey();
    return findPartner(key, CCardKeyMap::getInstance().getCamKeyByCaptureCardKey(key));
}

CameraPtr cardInFrontOf(const CameraPtr& camera)
{
    const Infra::CString key = camera->getKey();
    return findPartner(key, CCardKeyMap::getInstance().getCaptureCardKeyByCamKey(key));
}

bool controlsAcquisition(const CameraPtr& camera)
{
    auto method = CInternalCamera::discoveryMethodDefault;
    camera->getCameraDiscoveryMethod(method);
    // Tested from left to right: the access permission is read only for a type that sends these
    // commands and was not discovered passively.
    return technology(camera->getType()).sendsAcquisitionCommands &&
           method != CInternalCamera::discoveryMethodPassive && !isMonitored(camera);
}

bool excuteCommandToCamera(const CameraPtr& camera, const char* command)
{
    // Falls back to the card itself when no camera is found behind it, so execute() still has a
    // device to work on.
    const CameraPtr behind = technology(camera->getType()).streamsForCamera ? cameraBehindCard(camera) : nullptr;
    return execute(behind ? behind : camera, command);
}

bool setStreamParamsLocked(const CameraPtr& camera, bool locked)
{
    // Both devices are written even if the first refuses. With a partner, only the partner's
    // answer is returned: a refusal by `camera` and a success on the partner give true.
    const CameraPtr partner = partnerInGrab(camera);
    const bool written = writeLock(camera, locked);
    return partner ? writeLock(partner, locked) : written;
}

std::vector<std::shared_ptr<void>> holdGeometry(const CameraPtr& camera)
{
    std::vector<std::shared_ptr<void>> holds;
    if (!technology(camera->getType()).framesTakeCameraGeometry)
        return holds;
    // The flag tells the grabbed device (false) from its partner (true).
    holds.push_back(camera->impl().holdGeometry(false));
    if (const CameraPtr partner = partnerInGrab(camera))
        holds.push_back(partner->impl().holdGeometry(true));
    return holds;
}

} // namespace Korva::GenICam
