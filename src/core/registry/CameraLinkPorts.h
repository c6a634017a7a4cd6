#pragma once

#include "core/registry/InternalSystem.h"
#include "transport/contract/TLInfo.h"

#include <string>
#include <vector>

namespace Korva::GenICam {

/// The machine's CameraLink switches, read afresh from its stored settings at each call.
class CCameraLinkConfig {
public:
    static CCameraLinkConfig& getInstance();

    /// Without the key CameraLink is off; a key without the value leaves it on.
    bool isCameraLinkEnabled();
    /// A port without its key, or its key without the value, is on. Always true.
    bool isCLPortEnabled(bool& enabled, std::string portId);
};

/// Appends one record for each CameraLink port of the protocol layer that the switches allow; the count afterwards,
/// or 0 when CameraLink is off.
size_t getCLInterfaceInfo(std::vector<KRGenTL::CTLInfo>& interfaces);

/// The serial library's ports that belong to the product's capture boards; 0 when the library cannot be loaded or
/// answers an error. The identifier of the card asked for is only logged: every card's ports are listed.
size_t getCLCardCameraInterfaceInfo(std::vector<KRGenTL::CTLInfo>& interfaces,
                                    const CInternalSystem::_IdentifierInfo& identifierInfo);

} // namespace Korva::GenICam
