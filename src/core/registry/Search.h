#pragma once

#include "core/registry/InternalSystem.h"
#include "core/registry/Technology.h"
#include "transport/contract/TLInterface.h"

namespace Korva::GenICam {

struct SearchOptions {
    DiscoveryTypes::EDiscoveryMode mode = DiscoveryTypes::discoveryBroadcast;
    DiscoveryTypes::_DiscoveryModeInfo modeInfo = {};
    CInternalSystem::_IdentifierInfo identifier = {};
};

struct SearchedInterface {
    KRGenTL::CTLInfo info;
    KRGenTL::TLInterfacePtr interface;
    std::vector<KRGenTL::CTLInfo> devices;
};

/// Lets every usable interface of a technology look for its devices. The results are in the order of enumeration.
/// `listed` receives the number of interfaces that the machine has of the technology, usable or not.
std::vector<SearchedInterface> searchInterfaces(const Technology& technology, const SearchOptions& options,
                                                size_t* listed = nullptr);

} // namespace Korva::GenICam
