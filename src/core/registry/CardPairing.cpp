#include "core/registry/CardPairing.h"

#include "core/camera/InternalCamera.h"
#include "core/registry/CardKeyMap.h"
#include "log/Log.h"

#include <algorithm>

namespace Korva::GenICam {
namespace {

std::string cardTextOf(const Technology& technology, CInternalCamera& device)
{
    CInternalCamera::stCardInterfaceInfo card = {};
    device.getDevInfo(card);
    // CameraLink puts a port number before the text.
    const size_t start = technology.interfaceClass == InterfaceClass::CL ? sizeof(uint32_t) : 0;
    return {card.szPortInfo + start, std::find(card.szPortInfo + start, std::end(card.szPortInfo), '\0')};
}

} // namespace

void enterInCardKeyMap(const Technology& technology, CInternalCamera& device)
{
    if (technology.role == Role::Camera)
        return;

    CCardKeyMap& map = CCardKeyMap::getInstance();
    const Infra::CString key = device.getKey();
    const std::string text = cardTextOf(technology, device);
    if (technology.role == Role::CaptureCard) {
        map.addIfAndDevKeyMap(key, key, text);
        return;
    }
    for (const auto& [cardKey, card] : map.getIfAndDevKeyMap()) {
        if (card.text != text)
            continue;
        QX_LOG_INFO("Add %s capture card and camera key map, cardKey:%s cameraKey:%s.", technology.labels.card,
                    cardKey.c_str(), key.c_str());
        map.addIfAndDevKeyMap(cardKey, key, "");
    }
}

} // namespace Korva::GenICam
