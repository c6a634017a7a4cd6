#pragma once

#include "platform/Driver.h"

#include <memory>

namespace Korva::KRGenTL {

/// The driver that a client of the family talks to: one installed in its place, else the driver module that the stored
/// settings name for the family, else `builtIn`, else one that lists nothing. The module is loaded on the first call
/// for the family, and a refused one is logged then. Never null; any thread may call it.
std::shared_ptr<Platform::Driver> familyDriver(Platform::DriverFamily family,
                                               std::shared_ptr<Platform::Driver> builtIn = nullptr);

} // namespace Korva::KRGenTL
