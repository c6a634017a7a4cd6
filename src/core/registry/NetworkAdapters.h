#pragma once

#include "transport/contract/TLInfo.h"

namespace Korva::GenICam {

/// Appends one record for each IPv4 address of each adapter that is switched on, ordered by the texts of MAC and
/// address. An adapter without an address has one record, with "0.0.0.0".
void getNetInterfaceInfo(std::vector<KRGenTL::CTLInfo>& interfaces);

} // namespace Korva::GenICam
