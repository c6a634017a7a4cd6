#pragma once

#include "transport/common/ConnectedPorts.h"
#include "transport/common/InterfaceBase.h"

namespace Korva::KRGenTL {

/// The ports of CameraLink capture cards that devices hold, so that discovery leaves a board in use alone.
class CLCaptureCardTools : public CConnectedPorts {
public:
    static CLCaptureCardTools& getInstance();
};

/// One CameraLink capture card, whose ports its discovery lists.
class CLCaptureCardInterface final : public CInterfaceBase {
public:
    explicit CLCaptureCardInterface(const CTLInfo& info)
        : CInterfaceBase("CLCaptureCardVisionInterface", info, "Device ID")
    {}

    bool discoveryDeviceList() override;
};

/// Registers the stack's factories under "CLCaptureCardVision"; a second call registers nothing.
void registerCLCaptureCardFactories();

/// The device paths of the CameraLink capture cards that the driver lists. A whole listing marks the ports held on
/// cards that it lacks lost.
std::vector<std::string> listCLCardPaths();

} // namespace Korva::KRGenTL
