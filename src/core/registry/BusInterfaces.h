#pragma once

#include "transport/contract/TLInfo.h"

#include <vector>

/// The interfaces of the machine's buses: its USB host controllers, and the one PCIe interface. Each appends its
/// records to the list and answers how many the list holds afterwards.
namespace Korva::GenICam {

/// One record for each USB host controller that has a device below it, in the byte order of their "Device ID" texts.
size_t getUsbInterfaceInfo(std::vector<KRGenTL::CTLInfo>& interfaces);

/// The one PCIe interface record, whose cameras the PCIe stack finds through its driver. Every call appends one more.
size_t getPCIeInterfaceInfo(std::vector<KRGenTL::CTLInfo>& interfaces);

} // namespace Korva::GenICam
