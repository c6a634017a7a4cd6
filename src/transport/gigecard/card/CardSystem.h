#pragma once

#include "transport/common/InterfaceBase.h"

namespace Korva::KRGenTL {

/// A capture card, and its ports as devices.
class CGigECaptureCardInterface final : public CInterfaceBase {
public:
    /// `info` names the card by its "Device ID".
    explicit CGigECaptureCardInterface(const CTLInfo& info)
        : CInterfaceBase("GigECaptureCardVisionInterface", info, "Device ID")
    {}

    /// Asks the card for its ports, unless one of them is connected: the list stays as it was then.
    bool discoveryDeviceList() override;
};

/// Registers the system, interface and device factories under "GigECaptureCardVision". A second call changes nothing.
void registerGigECaptureCardFactories();

} // namespace Korva::KRGenTL
