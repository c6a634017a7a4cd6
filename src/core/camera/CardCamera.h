#pragma once

#include "qxsdk/memory/SharedPtr.h"

#include <set>
#include <utility>

/// What connecting a camera involves when a capture card stands before it.
namespace Korva::GenICam {

class CInternalCamera;

/// The registry's camera of a key. Empty, with the last error set, when there is none.
Memory::TSharedPtr<CInternalCamera> findRegisteredCamera(const char* key);

/// Who uses the connection of a GigE capture card: the application (a frame-grabber card handle, or a connect of the
/// card through the classes), and each camera behind the card that is being opened or is open. The card is disconnected
/// when the last of them leaves, so that the application's close of the card cuts short no open or grab of a camera
/// behind it, and the card that the application connected stays connected whatever its cameras do. Guarded by the
/// card's connection lock.
class CCardUsers {
public:
    /// Whether the application was a user already.
    bool addApplication() { return std::exchange(m_application, true); }
    void removeApplication() { m_application = false; }
    bool hasApplication() const { return m_application; }
    void addCamera(const void* camera) { m_cameras.insert(camera); }
    /// Whether the camera was a user.
    bool removeCamera(const void* camera) { return m_cameras.erase(camera) != 0; }
    bool hasCameras() const { return !m_cameras.empty(); }
    bool any() const { return m_application || hasCameras(); }

private:
    bool m_application = false;
    std::set<const void*> m_cameras;
};

/// Before a camera behind a GigE capture card is opened: makes the camera a user of the card's connection, connecting
/// the card unless it is connected, and lets card and camera agree on addresses. False, with the reason logged, when
/// the card cannot be connected or either refuses the addresses. `card` becomes the card before the camera uses it, so
/// that the camera's close leaves it again, also when the join then fails; another card that it held is left first.
bool joinCardNetwork(CInternalCamera& camera, Memory::TSharedPtr<CInternalCamera>& card);

/// After a camera behind a CameraLink or CoaXPress card was opened: gives it the card's "TLParamsLocked".
void adoptCardParameterLock(const Memory::TSharedPtr<CInternalCamera>& camera);

/// Logs the speed and width of the PCIe link that a device's features name.
void logPcieLink(const Memory::TSharedPtr<CInternalCamera>& device);

} // namespace Korva::GenICam
