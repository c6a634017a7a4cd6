/*
 * Brings a camera and the capture card before it into agreement, finding the card through the card
 * key map and the system's registry. For a GigE card, the camera first becomes a user of the
 * card's connection, then both addresses are read, and the result is set on the card and after it
 * on the camera. For other cards, the value of "TLParamsLocked" is copied from card to camera once
 * the camera is open. Cameras are reached through their bodies or through parameter nodes, and the
 * functions here keep no state of their own.
 */
#include "core/camera/CardCamera.h"

#include "core/Errors.h"
#include "core/camera/CameraImpl.h"
#include "core/parameters/InternalParameterNode.h"
#include "core/registry/CardKeyMap.h"
#include "core/registry/InternalSystem.h"

#include <algorithm>

namespace Korva::GenICam {

using Infra::CString;
using CameraPtr = Memory::TSharedPtr<CInternalCamera>;

namespace {

// Decides whether the card may change its address. With the keys card, A and B listed and A
// joining, only B is asked, and the answer is true if B is connected.
bool hasOtherConnectedCamera(const CString& cardKey, const CString& cameraKey)
{
    // `cards` is a local copy, so the [] below may add an empty entry for an unknown card without
    // touching the shared map; the answer is then false.
    CCardKeyMap::Cards cards = CCardKeyMap::getInstance().getIfAndDevKeyMap();
    return std::ranges::any_of(cards[cardKey.str()].cameraKeys, [&](const std::string& key) {
        // The list may name the card itself, which is connected by now and would otherwise always
        // count as another camera.
        if (key == cameraKey.view() || key == cardKey.view())
            return false;
        const CameraPtr other = CInternalSystem::getInstance()->getCameraPtr(key);
        return other && other->isConnected(true);
    });
}

// Mask and gateway are dropped. joinCardNetwork() also uses a failure of this read as the sign
// that a card no longer answers.
bool getIpAddress(CInternalCamera& device, uint32_t& ipAddress)
{
    uint32_t subnetMask = 0;
    uint32_t gateway = 0;
    return device.impl().getDeviceNetInfo(ipAddress, subnetMask, gateway);
}

// The symbol stays empty when the feature is missing or its value cannot be read.
CString currentSymbol(const CameraPtr& camera, const char* enumeration)
{
    const CInternalParameterNode node(camera, enumeration);
    uint64_t value = 0;
    CString symbol;
    if (node.isValid() && node.getEnumValue(value))
        node.getEnumSymbolByValue(value, symbol);
    return symbol;
}

} // namespace

CameraPtr findRegisteredCamera(const char* key)
{
    CameraPtr camera = CInternalSystem::getInstance()->getCameraPtr(key);
    if (!camera)
        QX_FAIL(CoreError::Offline, "The camera could not be found by camera key.\n");
    return camera;
}

bool joinCardNetwork(CInternalCamera& camera, CameraPtr& card)
{
    const CString cameraKey = camera.getKey();
    const CString cardKey = CCardKeyMap::getInstance().getCaptureCardKeyByCamKey(cameraKey);
    const CameraPtr found = findRegisteredCamera(cardKey.c_str());
    if (!found)
        return false;

    // The old card must be left before `card` is overwritten, since afterwards nothing here would
    // lead back to it and the camera would stay one of its users.
    if (card && card != found)
        card->impl().leaveConnection(&camera.impl());
    card = found;
    if (!card->impl().useConnection(camera.impl())) {
        QX_LOG_ERROR("connect capture card(%s) failed.", cardKey.c_str());
        return false;
    }
    QX_LOG_INFO("connect camera key(%s), capture card key(%s)", cameraKey.c_str(), cardKey.c_str());

    uint32_t cameraIp = 0;
    uint32_t cardIp = 0;
    if (!getIpAddress(camera, cameraIp)) {
        QX_LOG_ERROR("get camera(%s) net info failed.", camera.getSerialNumber().c_str());
        return false;
    }
    // A card that was reset since its connection was made answers no more on it, and is connected anew.
    if (!getIpAddress(*card, cardIp)) {
        QX_LOG_WARN("capture card(%s) does not answer. connect capture card again.", cardKey.c_str());
        // The address is read again after the renewal, because the first read failed and left no
        // usable value. Only a second failure ends the join.
        if (!card->impl().renewConnection() || !getIpAddress(*card, cardIp)) {
            QX_LOG_ERROR("get camera(%s) net info failed.", camera.getSerialNumber().c_str());
            return false;
        }
    }

    // Given 0, the card chooses an address in the camera's subnet; it keeps its own while another camera relies on it.
    if (hasOtherConnectedCamera(cardKey, cameraKey)) {
        QX_LOG_INFO("capture card(%s) has camera conected", cardKey.c_str());
    } else {
        QX_LOG_INFO("capture card(%s) no camera conected", cardKey.c_str());
        cardIp = 0;
    }

    // A camera whose stream channel points nowhere would open, and then never send a frame.
    uint32_t gvcpPort = 0;
    uint32_t gvspPort = 0;
    // The card must come first. If no other camera is connected, cardIp goes in as 0 and comes
    // back as the address that the card chose, which the camera needs in the next call.
    if (!card->impl().syncCaptureCardNetInfo(cameraIp, cardIp, gvcpPort, gvspPort)) {
        QX_LOG_ERROR("sync capture card(%s) net info failed.", cardKey.c_str());
        return false;
    }
    if (!camera.impl().syncCaptureCardNetInfo(cameraIp, cardIp, gvcpPort, gvspPort)) {
        QX_LOG_ERROR("sync camera(%s) net info failed.", camera.getSerialNumber().c_str());
        return false;
    }
    return true;
}

void adoptCardParameterLock(const CameraPtr& camera)
{
    const CString cameraKey = camera->getKey();
    const CString cardKey = CCardKeyMap::getInstance().getCaptureCardKeyByCamKey(cameraKey);
    // A camera that maps to its own key has no separate card to copy from.
    if (cardKey == cameraKey)
        return;

    const CInternalParameterNode cardLock(CInternalSystem::getInstance()->getCameraPtr(cardKey), "TLParamsLocked");
    CInternalParameterNode cameraLock(camera, "TLParamsLocked");
    int64_t cardValue = 0;
    int64_t cameraValue = 0;
    if (!cardLock.isValid() || !cardLock.getIntValue(cardValue))
        return;
    cameraLock.getIntValue(cameraValue);
    // Written only on a difference: with 1 on the card and 0 on the camera, the camera is set to
    // 1, and with 1 on both nothing is written.
    if (cameraValue != cardValue)
        cameraLock.setIntValue(cardValue);
}

// A feature that cannot be read shows up as empty brackets in the log line.
void logPcieLink(const CameraPtr& device)
{
    const CString speed = currentSymbol(device, "PCIeMaxLinkSpeed");
    const CString width = currentSymbol(device, "PCIeMaximumLinkWidth");
    QX_LOG_INFO("PCIeGigeCard: PCIeMaxLinkSpeed is [%s], PCIeMaximumLinkWidth is [%s]", speed.c_str(), width.c_str());
}

} // namespace Korva::GenICam
