#include "transport/common/driver/FamilyDriver.h"

#include "foundation/utils/NeverDestroyed.h"
#include "log/Log.h"
#include "platform/DriverModule.h"
#include "transport/common/StoredSettings.h"

#include <array>
#include <mutex>

namespace Korva::KRGenTL {
namespace {

struct ModuleDrivers {
    std::array<std::once_flag, Platform::driverFamilyCount> loaded;
    std::array<std::shared_ptr<Platform::Driver>, Platform::driverFamilyCount> drivers;
};

ModuleDrivers& moduleDrivers()
{
    static NeverDestroyed<ModuleDrivers> drivers;
    return *drivers;
}

const std::shared_ptr<Platform::Driver>& moduleDriver(Platform::DriverFamily family)
{
    const auto index = static_cast<size_t>(family);
    ModuleDrivers& modules = moduleDrivers();
    std::call_once(modules.loaded.at(index), [&] {
        Platform::DriverModule module = Platform::loadDriverModule(family, readStoredSettings());
        if (!module.refusal.empty())
            QX_LOG_ERROR("driver %s; the built-in driver stays", module.refusal.c_str());
        modules.drivers[index] = std::move(module.driver);
    });
    return modules.drivers[index];
}

} // namespace

std::shared_ptr<Platform::Driver> familyDriver(Platform::DriverFamily family, std::shared_ptr<Platform::Driver> builtIn)
{
    const std::shared_ptr<Platform::Driver>& module = moduleDriver(family);
    return Platform::driverOf(family, module ? module : std::move(builtIn));
}

} // namespace Korva::KRGenTL
