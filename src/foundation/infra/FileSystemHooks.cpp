#include "foundation/infra/FileSystemHooks.h"

#include "foundation/utils/NeverDestroyed.h"
#include "foundation/utils/Text.h"

#include <array>
#include <mutex>
#include <string>

namespace Korva::Infra {

namespace {

constexpr size_t longestPrefix = 255;

struct Hook {
    std::string prefix; ///< Empty in a free place.
    IFileSystem* fileSystem = nullptr;
};

struct HookTable {
    std::mutex mutex;
    std::array<Hook, 31> hooks;
    FileDefaultOpt fallback;
};

HookTable& hookTable()
{
    static NeverDestroyed<HookTable> table;
    return *table;
}

} // namespace

IFileSystem::~IFileSystem() = default;

void hookFileSystem(const char* prefix, IFileSystem* fileSystem)
{
    const std::string stored(textOf(prefix).substr(0, longestPrefix));
    HookTable& table = hookTable();
    const std::lock_guard lock(table.mutex);
    const auto place = std::ranges::find(table.hooks, fileSystem ? std::string() : stored, &Hook::prefix);
    if (place != table.hooks.end())
        *place = fileSystem ? Hook{stored, fileSystem} : Hook{};
}

IFileSystem& fileSystemOf(const char* path)
{
    HookTable& table = hookTable();
    const std::lock_guard lock(table.mutex);
    for (const Hook& hook : table.hooks) {
        if (!hook.prefix.empty() && textOf(path).starts_with(hook.prefix))
            return *hook.fileSystem;
    }
    return table.fallback;
}

} // namespace Korva::Infra
