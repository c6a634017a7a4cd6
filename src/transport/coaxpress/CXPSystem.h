#pragma once

#include "transport/contract/TLInfo.h"

#include <vector>

namespace Korva::KRGenTL {

/// Registers the factories of the card stack, "CXPCaptureCardVision", once.
void registerCXPCaptureCardFactories();
/// Registers the factories of the camera stack, "CXPCameraVision", once.
void registerCXPCameraFactories();

/// The CoaXPress cards that the SDK reports, one record each. Loads the SDK at the first call.
size_t getCXPCaptureCardInterfaceInfo(std::vector<CTLInfo>& interfaces);
/// One record per device of each card, a camera position; the interfaces opened for them stay open for the stacks.
size_t getCXPCameraInterfaceInfo(std::vector<CTLInfo>& interfaces);

} // namespace Korva::KRGenTL
