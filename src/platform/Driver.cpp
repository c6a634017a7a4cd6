#include "platform/Driver.h"

#include <atomic>
#include <map>
#include <mutex>

namespace Korva::Platform {
namespace {

class AbsentDriver final : public Driver {
public:
    std::vector<std::string> list() override { return {}; }
    std::unique_ptr<Device> open(const std::string&) override { return nullptr; }
    void listen(Listener) override {}
    std::optional<std::string> version() override { return std::nullopt; }
};

struct InstalledDrivers {
    std::mutex mutex;
    std::map<DriverFamily, std::shared_ptr<Driver>> byFamily;
};

/// Never destroyed: cameras are still being closed while the process exits.
InstalledDrivers& installed()
{
    static InstalledDrivers& drivers = *new InstalledDrivers;
    return drivers;
}

} // namespace

std::shared_ptr<Driver> driverOf(DriverFamily family, std::shared_ptr<Driver> builtIn)
{
    const std::lock_guard lock(installed().mutex);
    if (const std::shared_ptr<Driver>& driver = installed().byFamily[family])
        return driver;
    return builtIn ? std::move(builtIn) : std::make_shared<AbsentDriver>();
}

void installDriver(DriverFamily family, std::shared_ptr<Driver> driver)
{
    const std::lock_guard lock(installed().mutex);
    installed().byFamily[family].swap(driver);
}

uint32_t newDriverHandle()
{
    static std::atomic<uint32_t> last = 0;
    uint32_t handle = 0;
    while (handle == 0)
        handle = ++last;
    return handle;
}

} // namespace Korva::Platform
