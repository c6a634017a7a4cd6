#pragma once

#include "platform/Driver.h"

namespace Korva::KRGenTL::Filter {

/// The packet-filter driver: it answers the requests of FilterProtocol.h, and is fed by a packet ring. It has a device
/// exactly while the process may open packet sockets.
std::shared_ptr<Platform::Driver> makeRingDriver();

} // namespace Korva::KRGenTL::Filter
