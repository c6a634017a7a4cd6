#pragma once

#include "transport/contract/TLInfo.h"

#include <vector>

namespace Korva::GenICam {

/// Appends the one PCIe interface record, whose cameras the PCIe stack finds through its driver; the count afterwards.
/// Every call appends one more.
size_t getPCIeInterfaceInfo(std::vector<KRGenTL::CTLInfo>& interfaces);

} // namespace Korva::GenICam
