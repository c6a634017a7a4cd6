#pragma once

#include "platform/Driver.h"
#include "platform/Settings.h"

#include <memory>
#include <string>
#include <string_view>

namespace Korva::Platform {

/// The family's name in the stored settings and in a driver module's entry.
std::string_view familyName(DriverFamily family);

/// What the stored settings make of a family's driver module.
struct DriverModule {
    /// The module's driver; null when the settings name none, or name one that is refused.
    std::shared_ptr<Driver> driver;
    /// Why the module that the settings name is refused; empty when it is taken or none is named.
    std::string refusal;
};

/// Loads the module that the settings name for the family, under "[Drivers]", and wraps its table as a driver.
/// Each call loads anew: the caller keeps what it takes.
DriverModule loadDriverModule(DriverFamily family, const Settings& settings);

} // namespace Korva::Platform
