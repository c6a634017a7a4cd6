/*
 * Appends a fixed record without asking the machine, so it says nothing about whether a PCIe
 * camera is present.
 */
#include "core/registry/PCIeInterfaces.h"

namespace Korva::GenICam {

size_t getPCIeInterfaceInfo(std::vector<KRGenTL::CTLInfo>& interfaces)
{
    KRGenTL::CTLInfo info;
    info.addMeta("Port ID", "01");
    info.addMeta("Vendor Name", "BreNix");
    info.addMeta("Port Name", "PCIe");
    interfaces.push_back(std::move(info));
    return interfaces.size();
}

} // namespace Korva::GenICam
