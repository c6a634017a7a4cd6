/*
 * Keeps the relation between capture cards and the cameras behind them in one map guarded by a
 * mutex, and answers lookups in both directions. Single entries go through addTo, which first
 * takes the camera off the lists. A whole map is made outside the lock with the quiet add and then
 * put in place by replace. The helpers take no lock themselves and work on the map that they are
 * given.
 */
#include "core/registry/CardKeyMap.h"

#include "foundation/utils/NeverDestroyed.h"
#include "log/Log.h"

#include <algorithm>

namespace Korva::GenICam {

using Infra::CString;

CCardKeyMap& CCardKeyMap::getInstance()
{
    static NeverDestroyed<CCardKeyMap> instance;
    return *instance;
}

namespace {

enum class Logging { quiet, changes };

/// Takes a camera off every list; a card's own key takes the card's entry away.
void removeCamKeyFromKeyMap(CCardKeyMap::Cards& cards, const std::string& cameraKey)
{
    // A key that names a card ends the work here, so lists of other cards that mention the same
    // key stay as they are.
    if (cards.erase(cameraKey) != 0)
        return;
    for (auto& [cardKey, card] : cards)
        std::erase(card.cameraKeys, cameraKey);
}

void addTo(CCardKeyMap::Cards& cards, const std::string& cardKey, const std::string& cameraKey, const std::string& text,
           Logging logging)
{
    removeCamKeyFromKeyMap(cards, cameraKey);

    const auto [entry, isNew] = cards.try_emplace(cardKey);
    if (isNew && logging == Logging::changes)
        QX_LOG_INFO("Add capture card key:%s", cardKey.c_str());

    CCardKeyMap::Card& card = entry->second;
    // Only a camera key that is itself another card's key is still listed after the removal.
    if (std::ranges::count(card.cameraKeys, cameraKey) != 0) {
        if (logging == Logging::changes)
            QX_LOG_INFO("camkey:%s is exist.", cameraKey.c_str());
        return;
    }
    // The card's own key is a placeholder that the first camera overwrites. Entering card K under
    // itself gives [K], adding C1 gives [C1], and adding C2 gives [C1, C2].
    if (!card.cameraKeys.empty() && card.cameraKeys.front() == entry->first)
        card.cameraKeys.front() = cameraKey;
    else
        card.cameraKeys.emplace_back(cameraKey);
    if (!text.empty())
        card.text = text;
}

} // namespace

void CCardKeyMap::addIfAndDevKeyMap(const CString& cardKey, const CString& cameraKey, const CString& text)
{
    const std::lock_guard lock(m_mutex);
    addTo(m_cards, cardKey.str(), cameraKey.str(), text.str(), Logging::changes);
}

void CCardKeyMap::add(Cards& cards, const std::string& cardKey, const std::string& cameraKey, const std::string& text)
{
    addTo(cards, cardKey, cameraKey, text, Logging::quiet);
}

void CCardKeyMap::replace(Cards cards)
{
    const std::lock_guard lock(m_mutex);
    // The swap leaves the old entries in the parameter, which outlives the guard, so they are
    // freed after the lock is released.
    std::swap(m_cards, cards);
}

CCardKeyMap::Cards CCardKeyMap::getIfAndDevKeyMap() const
{
    const std::lock_guard lock(m_mutex);
    return m_cards;
}

CString CCardKeyMap::getCamKeyByCaptureCardKey(const CString& cardKey) const
{
    const std::lock_guard lock(m_mutex);
    const auto entry = m_cards.find(cardKey.c_str());
    if (entry == m_cards.end()) {
        QX_LOG_ERROR("not find capture card key.");
        return {};
    }
    const auto& cameraKeys = entry->second.cameraKeys;
    // The list is empty when the card's cameras have since been entered under another card.
    return cameraKeys.empty() ? "" : cameraKeys.front().c_str();
}

CString CCardKeyMap::getCaptureCardKeyByCamKey(const CString& cameraKey) const
{
    const std::lock_guard lock(m_mutex);
    if (m_cards.empty()) {
        QX_LOG_ERROR("key map is empty.");
        return {};
    }
    // A card that still holds its placeholder is found by its own key.
    for (const auto& [cardKey, card] : m_cards) {
        if (std::ranges::count(card.cameraKeys, std::string(cameraKey.c_str())) != 0)
            return cardKey.c_str();
    }
    QX_LOG_ERROR("not find camkey:%s", cameraKey.c_str());
    return {};
}

CString CCardKeyMap::getCardInfoByCaptureCardKey(const CString& cardKey) const
{
    const std::lock_guard lock(m_mutex);
    const auto entry = m_cards.find(cardKey.c_str());
    return entry == m_cards.end() ? "" : entry->second.text.c_str();
}

} // namespace Korva::GenICam
