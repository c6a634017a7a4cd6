#pragma once

#include "core/registry/Search.h"

namespace Korva::GenICam {

/// A device as one interface reported it.
struct Sighting {
    size_t interfaceIndex;
    KRGenTL::CTLInfo device;
    std::string key;
};

/// Whether a GigE Vision device is on the subnet of the adapter that reported it.
bool hasValidIpConfiguration(const KRGenTL::CTLInfo& device);

/// Chooses the one record from which each camera is made, and puts them in the order in which they are reported:
/// interface by interface in key order, or for USB3 Vision by port.
///
/// Of the records with one key the first holds, unless a later adapter reaches a GigE Vision camera that the earlier
/// one does not. The two records of a USB3 Vision camera with two cables become one.
std::vector<Sighting> selectSightings(const Technology& technology, const std::vector<SearchedInterface>& interfaces);

} // namespace Korva::GenICam
