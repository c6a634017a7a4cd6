#pragma once

#include "qxsdk/infra/String.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace Korva::GenICam {

/// Which cameras sit behind which capture card, by camera key. Each discovery makes it anew from the cameras that the
/// registry then lists; any thread may read it.
class CCardKeyMap {
public:
    struct Card {
        std::vector<std::string> cameraKeys; ///< holds the card's own key until a camera is entered
        std::string text;                    ///< names the card's port; the cameras behind it report the same text

        bool operator==(const Card&) const = default;
    };
    using Cards = std::map<std::string, Card>;

    static CCardKeyMap& getInstance();

    /// Lists a camera under a card, and under no other. Giving the card's own key as the camera's starts the card's
    /// entry afresh. An empty text keeps the one that the card has.
    void addIfAndDevKeyMap(const Infra::CString& cardKey, const Infra::CString& cameraKey, const Infra::CString& text);
    /// The same rule, on a map that is being made.
    static void add(Cards& cards, const std::string& cardKey, const std::string& cameraKey, const std::string& text);

    /// Takes the place of every entry at once, so that a reader never finds a card without a camera that stays
    /// behind it.
    void replace(Cards cards);

    Cards getIfAndDevKeyMap() const;

    // These three answer an empty text for a key that they do not know.

    /// The first camera behind a card; the card's own key while it has none.
    Infra::CString getCamKeyByCaptureCardKey(const Infra::CString& cardKey) const;
    Infra::CString getCaptureCardKeyByCamKey(const Infra::CString& cameraKey) const;
    Infra::CString getCardInfoByCaptureCardKey(const Infra::CString& cardKey) const;

private:
    mutable std::mutex m_mutex;
    Cards m_cards;
};

} // namespace Korva::GenICam
