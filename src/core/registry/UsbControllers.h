#pragma once

#include "transport/contract/TLInfo.h"

namespace Korva::GenICam {

/// Appends one record for each USB host controller that has a device below it, in the order of their names.
void getUsbInterfaceInfo(std::vector<KRGenTL::CTLInfo>& interfaces);

} // namespace Korva::GenICam
