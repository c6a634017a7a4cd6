/*
 * Builds the map of cards and cameras for a catalog in two passes: cards are entered first, then
 * the cameras behind cards are matched to them by text. The map is made with the quiet add, so the
 * logging happens here, by comparing the finished map with the previous one. That keeps unchanged
 * pairs out of the log.
 */
#include "core/registry/CardPairing.h"

#include "core/camera/InternalCamera.h"
#include "core/registry/Catalog.h"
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
    // The search is bounded by the array's end, so a text that fills it needs no terminator. For
    // CL, with "abc" stored from byte 4, the result is "abc".
    return {card.szPortInfo + start, std::find(card.szPortInfo + start, std::end(card.szPortInfo), '\0')};
}

bool lists(const CCardKeyMap::Cards& cards, const std::string& cardKey, const std::string& cameraKey)
{
    const auto card = cards.find(cardKey);
    return card != cards.end() && std::ranges::count(card->second.cameraKeys, cameraKey) != 0;
}

struct Device {
    std::string key;
    std::string text;
    const char* label; ///< of the technology's cards
};

void logNewCards(const CCardKeyMap::Cards& cards, const CCardKeyMap::Cards& previous)
{
    for (const auto& [cardKey, card] : cards) {
        if (!previous.contains(cardKey))
            QX_LOG_INFO("Add capture card key:%s", cardKey.c_str());
    }
}

void logNewPairs(const CCardKeyMap::Cards& cards, const std::vector<Device>& cameras,
                 const CCardKeyMap::Cards& previous)
{
    for (const Device& camera : cameras) {
        for (const auto& [cardKey, card] : cards) {
            // A camera that has moved to another card counts as new there.
            if (std::ranges::count(card.cameraKeys, camera.key) != 0 && !lists(previous, cardKey, camera.key))
                QX_LOG_INFO("Add %s capture card and camera key map, cardKey:%s cameraKey:%s.", camera.label,
                            cardKey.c_str(), camera.key.c_str());
        }
    }
}

} // namespace

CCardKeyMap::Cards pairCards(const CCatalog& catalog, const CCardKeyMap::Cards& previous)
{
    CCardKeyMap::Cards cards;
    std::vector<Device> cameras;
    for (const CameraEntry& entry : catalog.everyCamera()) {
        const Technology& row = technology(entry.camera->getType());
        if (row.role == Role::Camera)
            continue;
        Device device{entry.camera->getKey().str(), cardTextOf(row, *entry.camera), row.labels.card};
        if (row.role == Role::CaptureCard)
            CCardKeyMap::add(cards, device.key, device.key, device.text);
        else
            cameras.push_back(std::move(device));
    }
    // The copy keeps the loop below valid while add erases and inserts in `cards`. Cards come
    // before cameras because entering a card restarts its entry and would drop cameras already
    // listed.
    const CCardKeyMap::Cards alone = cards;
    for (const Device& camera : cameras) {
        for (const auto& [cardKey, card] : alone) {
            // With cards A and B of the same text, camera C first goes to A and then moves to B,
            // which leaves A's list empty.
            if (card.text == camera.text)
                CCardKeyMap::add(cards, cardKey, camera.key, "");
        }
    }
    logNewCards(cards, previous);
    logNewPairs(cards, cameras, previous);
    return cards;
}

} // namespace Korva::GenICam
