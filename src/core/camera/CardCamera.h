#pragma once

#include "qxsdk/memory/SharedPtr.h"

/// What connecting a camera involves when a capture card stands before it.
namespace Korva::GenICam {

class CInternalCamera;

/// The registry's camera of a key. Empty, with the last error set, when there is none.
Memory::TSharedPtr<CInternalCamera> findRegisteredCamera(const char* key);

/// Before a camera behind a GigE capture card is opened: opens the card, and lets card and camera agree on addresses.
bool joinCardNetwork(CInternalCamera& camera);

/// After a camera behind a CameraLink or CoaXPress card was opened: gives it the card's "TLParamsLocked".
void adoptCardParameterLock(const Memory::TSharedPtr<CInternalCamera>& camera);

/// Logs the speed and width of the PCIe link that a device's features name.
void logPcieLink(const Memory::TSharedPtr<CInternalCamera>& device);

} // namespace Korva::GenICam
