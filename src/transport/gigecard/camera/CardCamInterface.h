#pragma once

#include "transport/common/InterfaceBase.h"

namespace Korva::KRGenTL {

/// A capture card, and the cameras on its ports.
class CGigECardCamInterface final : public CInterfaceBase {
public:
    /// `info` names the card by its "Device ID".
    explicit CGigECardCamInterface(const CTLInfo& info)
        : CInterfaceBase("GigECardCamVisionInterface", info, "Device ID")
    {}

    /// Asks every port of the card.
    bool discoveryDeviceList() override;

    /// Whether the last discovery found a camera with this address.
    bool hasDeviceWithIp(const std::string& address);
};

/// Appends a record for each camera that answers on a port of the card, once each. False when the card cannot be
/// asked, a camera answers with an error or a handle of the card does not close; what was found before stays.
bool discoveryDevice(const std::string& devicePath, std::vector<CTLInfo>& devices);

} // namespace Korva::KRGenTL
