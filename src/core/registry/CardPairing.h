#pragma once

#include "core/registry/CardKeyMap.h"

namespace Korva::GenICam {

class CCatalog;

/// Which of the catalog's cameras sit behind which of its capture cards: those that report the text of the card's
/// port. A camera that two cards would take is listed under the last of them in key order. Logs what is new since
/// `previous`.
CCardKeyMap::Cards pairCards(const CCatalog& catalog, const CCardKeyMap::Cards& previous);

} // namespace Korva::GenICam
