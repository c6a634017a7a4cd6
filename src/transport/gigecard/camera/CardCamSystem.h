#pragma once

#include <string>
#include <vector>

namespace Korva::KRGenTL {

/// Registers the stack's five factories under the class id "GigECardCamVision". A second call changes nothing.
void registerGigECardCamFactories();

/// The device paths of the capture cards that the driver finds. A whole listing marks the ports held on cards that it
/// lacks lost.
std::vector<std::string> listGigECardPaths();

} // namespace Korva::KRGenTL
