#pragma once

#include "transport/gev/Gvcp.h"

namespace Korva::KRGenTL {

/// The settings that FORCEIP is to give a device, once they have passed the checks of every stack. Without mask and
/// gateway, those of `defaults` are taken. The device must not get `avoid`, the host's own address. A refusal is
/// logged and sets the last error.
std::optional<Gvcp::IpSettings> checkForcedIp(const char* address, const char* subnetMask, const char* gateway,
                                              const CTLInfo& defaults, std::optional<uint32_t> avoid);

/// Writes the settings into the device's record, as texts.
void storeIpSettings(CTLInfo& device, const Gvcp::IpSettings& settings);

} // namespace Korva::KRGenTL
