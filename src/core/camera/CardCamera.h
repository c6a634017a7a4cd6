#pragma once

#include "qxsdk/memory/SharedPtr.h"

#include <set>

/// What connecting a camera involves when a capture card stands before it.
namespace Korva::GenICam {

class CInternalCamera;

/// The registry's camera of a key. Empty, with the last error set, when there is none.
Memory::TSharedPtr<CInternalCamera> findRegisteredCamera(const char* key);

/// The connection of a GigE capture card that the open of a camera behind it made, lent to that camera and to every
/// other camera behind the card that opens while the loan lasts. The card closes the connection when the last of them
/// gives it back; the application's own connect of the card ends the loan, and the card then stays connected whatever
/// its cameras do. Guarded by the card's connection lock.
class CCardLoan {
public:
    /// `made`: the camera's open has just connected the card. A card that the application connected lends nothing.
    void lend(const void* camera, bool made);
    /// Whether the camera was the last to hold the loan, so that the card is to be disconnected.
    bool giveBack(const void* camera);
    void end() { m_cameras.clear(); }

private:
    std::set<const void*> m_cameras;
};

/// Before a camera behind a GigE capture card is opened: opens the card, or borrows its connection, and lets card and
/// camera agree on addresses. `lender` becomes the card once the camera holds a share in its connection, also when
/// the join then fails; a share of another card is given back first.
bool joinCardNetwork(CInternalCamera& camera, Memory::TSharedPtr<CInternalCamera>& lender);

/// After a camera behind a CameraLink or CoaXPress card was opened: gives it the card's "TLParamsLocked".
void adoptCardParameterLock(const Memory::TSharedPtr<CInternalCamera>& camera);

/// Logs the speed and width of the PCIe link that a device's features name.
void logPcieLink(const Memory::TSharedPtr<CInternalCamera>& device);

} // namespace Korva::GenICam
