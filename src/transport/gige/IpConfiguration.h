#pragma once

#include "transport/gige/CommandChannel.h"
#include "transport/gige/GigeInterface.h"

namespace Korva::KRGenTL {

/// Gives a device a temporary address with FORCEIP, and brings its record and the adapter's lists up to date. With
/// neither mask nor gateway, the adapter's are taken. Settings that the device already has are not sent.
bool forceIpConfiguration(CCommandChannel& command, CGigeInterface& adapter, CTLInfo& device, const char* address,
                          const char* subnetMask, const char* gateway);

} // namespace Korva::KRGenTL
