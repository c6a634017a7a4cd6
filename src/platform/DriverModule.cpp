#include "platform/DriverModule.h"

#include "platform/Settings.h"
#include "platform/SharedLibrary.h"
#include "qxsdk/driver/driver_module.h"

#include <algorithm>
#include <array>
#include <mutex>

namespace Korva::Platform {
namespace {

constexpr std::string_view SettingsKey = "Drivers";
/// The versions of the table that the library takes run from this one, which lacks the keepers of lent memory.
constexpr uint32_t FirstTableVersion = 1;

/// What the module's devices and its driver share: the library stays loaded while either lives.
struct LoadedModule {
    SharedLibrary library;
    const QX_DriverTable* table;
};

RequestResult resultOf(int32_t result)
{
    switch (result) {
    case QX_DRIVER_DONE: return RequestResult::done;
    case QX_DRIVER_REFUSED: return RequestResult::refused;
    case QX_DRIVER_TIMED_OUT: return RequestResult::timedOut;
    default: return RequestResult::failed;
    }
}

class ModuleDevice final : public Device {
public:
    ModuleDevice(std::shared_ptr<const LoadedModule> module, void* device)
        : m_module(std::move(module)), m_device(device)
    {}
    ~ModuleDevice() override { m_module->table->close(m_device); }

    RequestResult request(uint32_t code, std::span<const uint8_t> in, std::span<uint8_t> out,
                          std::chrono::milliseconds timeout) override
    {
        const auto milliseconds = static_cast<uint32_t>(std::clamp<int64_t>(timeout.count(), 0, UINT32_MAX));
        return resultOf(
            m_module->table->request(m_device, code, in.data(), in.size(), out.data(), out.size(), milliseconds));
    }

    std::shared_ptr<const void> lentMemory() override
    {
        const QX_DriverTable& table = *m_module->table;
        void* keeper = table.tableVersion > FirstTableVersion ? table.keepLentMemory(m_device) : nullptr;
        if (keeper == nullptr)
            return nullptr;
        // The module stays loaded until its last keeper is released.
        return {keeper,
                [module = m_module](const void* kept) { module->table->releaseLentMemory(const_cast<void*>(kept)); }};
    }

private:
    const std::shared_ptr<const LoadedModule> m_module;
    void* const m_device;
};

class ModuleDriver final : public Driver {
public:
    explicit ModuleDriver(std::shared_ptr<const LoadedModule> module) : m_module(std::move(module)) {}

    ~ModuleDriver() override { m_module->table->listen(nullptr, nullptr); }

    std::vector<std::string> list() override
    {
        std::vector<std::string> names;
        m_module->table->list(
            [](void* context, const char* name) {
                if (name != nullptr)
                    static_cast<std::vector<std::string>*>(context)->emplace_back(name);
            },
            &names);
        return names;
    }

    std::unique_ptr<Device> open(const std::string& name) override
    {
        void* device = m_module->table->open(name.c_str());
        return device ? std::make_unique<ModuleDevice>(m_module, device) : nullptr;
    }

    void listen(Listener listener) override
    {
        // Outside the lock: the module may hold its own while it calls `notify`, which takes ours.
        const bool listening = static_cast<bool>(listener);
        {
            const std::lock_guard lock(m_mutex);
            m_listener = std::move(listener);
        }
        if (listening)
            m_module->table->listen(&ModuleDriver::notify, this);
    }

    std::optional<std::string> version() override
    {
        const char* version = m_module->table->driverVersion();
        return version ? std::optional<std::string>(version) : std::nullopt;
    }

private:
    static void notify(void* context, const uint8_t* record, size_t size)
    {
        auto& driver = *static_cast<ModuleDriver*>(context);
        Listener listener;
        {
            const std::lock_guard lock(driver.m_mutex);
            listener = driver.m_listener;
        }
        if (listener && (record != nullptr || size == 0))
            listener(std::span(record, size));
    }

    const std::shared_ptr<const LoadedModule> m_module;
    std::mutex m_mutex; ///< a leaf
    Listener m_listener;
};

bool isComplete(const QX_DriverTable& table)
{
    const bool keepsMemory =
        table.tableVersion == FirstTableVersion || (table.keepLentMemory && table.releaseLentMemory);
    return table.list && table.open && table.close && table.request && table.listen && table.driverVersion &&
           keepsMemory;
}

DriverModule refused(std::string why)
{
    return {nullptr, std::move(why)};
}

} // namespace

std::string_view familyName(DriverFamily family)
{
    static constexpr std::array names = {"GigEFilter", "GigECard", "USB3Vision", "PCIe", "CLCard"};
    static_assert(names.size() == driverFamilyCount);
    return names.at(static_cast<size_t>(family));
}

DriverModule loadDriverModule(DriverFamily family, const Settings& settings)
{
    const std::string_view name = familyName(family);
    const std::optional<std::string> path = settings.value(SettingsKey, name);
    if (!path || path->empty())
        return {};
    const std::string module = "module [" + *path + "] for " + std::string(name);
    if (path->front() != '/')
        return refused(module + " is not an absolute path");
    SharedLibrary library(path->c_str());
    if (!library)
        return refused(module + " cannot be loaded: " + library.error());
    const auto entry = reinterpret_cast<QX_DriverModuleEntry>(library.symbol(QX_DRIVER_MODULE_ENTRY));
    if (entry == nullptr)
        return refused(module + " has no entry " QX_DRIVER_MODULE_ENTRY);
    const QX_DriverTable* table = entry(std::string(name).c_str());
    if (table == nullptr)
        return refused(module + " does not drive the family");
    if (table->tableVersion < FirstTableVersion || table->tableVersion > QX_DRIVER_TABLE_VERSION)
        return refused(module + " has table version " + std::to_string(table->tableVersion) + ", not " +
                       std::to_string(FirstTableVersion) + " to " + std::to_string(QX_DRIVER_TABLE_VERSION));
    if (!isComplete(*table))
        return refused(module + " lacks a function of its table");
    return {std::make_shared<ModuleDriver>(std::make_shared<LoadedModule>(LoadedModule{std::move(library), table})),
            {}};
}

} // namespace Korva::Platform
