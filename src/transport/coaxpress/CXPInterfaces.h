#pragma once

#include "transport/common/InterfaceBase.h"

#include <mutex>

namespace Korva::KRGenTL {

/// One CoaXPress card; its devices are the card's ports. A card with a connected port keeps the list it had.
class CXPCaptureCardInterface final : public CInterfaceBase {
public:
    explicit CXPCaptureCardInterface(const CTLInfo& info);

    bool discoveryDeviceList() override;
};

/// One camera position, a device of a card's port; its list holds the camera found there, or nothing. While a camera
/// of the same card is connected the list stays as it was.
class CXPCameraInterface final : public CInterfaceBase {
public:
    explicit CXPCameraInterface(const CTLInfo& info);

    bool discoveryDeviceList() override;
    /// The camera's key once a discovery ran, the position's "Device ID" before.
    std::string getName() override;

private:
    std::mutex m_nameMutex; ///< a leaf
    std::string m_name;
};

} // namespace Korva::KRGenTL
