/*
 * Upgrades single cameras from a local file behind three C-style calls that return a result code:
 * prepare, start and ask for progress. A start checks the file, admits the camera, brings up the
 * shared manager and hands it the camera, then leaves a follower thread to watch until the upgrade
 * ends. That thread records the result, which progress reports until the same key is prepared or
 * started again. The manager lives only as long as some upgrade runs. At exit the followers are
 * stopped and joined.
 */
#include "core/upgrade/LocalUpgrade.h"

#include "core/camera/InternalCamera.h"
#include "core/registry/InternalSystem.h"
#include "core/upgrade/UpgradeManagerImpl.h"
#include "foundation/utils/NeverDestroyed.h"
#include "log/Log.h"
#include "platform/Process.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace Korva::GenICam {

namespace {

using CameraPtr = CInternalSystem::CameraPtr;
using Clock = std::chrono::steady_clock;

// Also the pace at which a follower polls the manager.
constexpr unsigned ReconnectIntervalMs = 500;
constexpr auto StallLimit = std::chrono::minutes(5);

// Reads just the first block; a path that does not open, a read error and an empty file all give
// false.
bool holdsFirmware(const std::string& path)
{
    CFirmwareFile file;
    return file.open(path) && !file.read().value_or(Bytes()).empty();
}

/// The upgrades of the process. They share one manager, since only one can have the TFTP port.
class CLocalUpgrades {
public:
    static CLocalUpgrades& instance();

    int prepare(const std::string& key);
    int start(const std::string& key, const std::string& path);
    int progress(const std::string& key, int& percent);

private:
    struct Upgrade {
        CameraPtr camera;
        bool running = true;
        // Stays upgradeOk while running, which makes progress() report a percentage.
        int result = upgradeOk;
        // Atomic because the follower writes it without the lock that progress() holds.
        std::atomic<int> percent = 0;
        std::optional<Infra::CThreadLite> follower;
    };

    // These need the lock.
    int admit(const std::string& key, const CameraPtr& camera);
    bool serve(CInternalCamera& camera, const std::string& path);
    void releaseIdleManager();

    int follow(Upgrade& upgrade, Infra::CThread& thread);
    int finish(Upgrade& upgrade, int result);
    void shutDown();

    // Guards the map, the exit flag, the creation and release of the manager, and each upgrade's
    // running and result.
    std::mutex m_mutex;
    /// Exists, and may be used without the lock, while an upgrade is running.
    std::optional<CInternalUpgradeManager> m_manager;
    // An ended upgrade stays here so that its result can still be asked for.
    std::map<std::string, std::shared_ptr<Upgrade>> m_upgrades;
    bool m_exiting = false;
};

CLocalUpgrades& CLocalUpgrades::instance()
{
    static CLocalUpgrades& upgrades = []() -> CLocalUpgrades& {
        static NeverDestroyed<CLocalUpgrades> only;
        // A forked child inherits the exit handler but not the follower threads, so only the
        // process that registered it may join them.
        static const int owner = Platform::processId();
        // First the registry, so that its exit handler runs after ours.
        CInternalSystem::getInstance();
        std::atexit([] {
            if (Platform::processId() == owner)
                only->shutDown();
        });
        return *only;
    }();
    return upgrades;
}

// Besides checking the camera, this forgets the result of an earlier upgrade, so progress() then
// says upgradeNotStarted.
int CLocalUpgrades::prepare(const std::string& key)
{
    const CameraPtr camera = CInternalSystem::getInstance()->getCameraPtr(key.c_str());
    const std::lock_guard lock(m_mutex);
    return admit(key, camera);
}

int CLocalUpgrades::start(const std::string& key, const std::string& path)
{
    // Absolute, since the file is opened later, and the application may change its working folder.
    std::error_code error;
    // With an empty folder the source answers every name that a camera requests with this one
    // file. If absolute() fails it yields an empty path, which the next check refuses.
    const SFirmwareSource source{.file = std::filesystem::absolute(path, error), .folder = {}};
    if (!holdsFirmware(source.file)) {
        QX_LOG_ERROR("the firmware file [%s] is unreadable or empty", path.c_str());
        return upgradeBadFile;
    }

    const auto upgrade = std::make_shared<Upgrade>();
    upgrade->camera = CInternalSystem::getInstance()->getCameraPtr(key.c_str());

    std::unique_lock lock(m_mutex);
    if (const int result = admit(key, upgrade->camera); result != upgradeOk)
        return result;
    if (!serve(*upgrade->camera, source.file)) {
        // serve() may just have created the manager for this upgrade alone.
        releaseIdleManager();
        return upgradeNoServer;
    }
    // Entered as running before the lock is dropped: this keeps the manager alive for the unlocked
    // call below, and makes a second start for the key return upgradeBusy.
    m_upgrades[key] = upgrade;
    lock.unlock();

    if (m_manager->impl().upgradeCamera(upgrade->camera, source)) {
        // Under the lock, shutDown() either finds the follower and joins it, or has set m_exiting
        // already and no thread starts. The lock ends with this block, since finish() takes it
        // again.
        const std::lock_guard starting(m_mutex);
        upgrade->follower.emplace(
            [this, own = upgrade.get()](Infra::CThreadLite& thread) { finish(*own, follow(*own, thread)); },
            "localUpgrade");
        if (!m_exiting && upgrade->follower->createThread())
            return upgradeOk;
    }
    return finish(*upgrade, upgradeFailed);
}

int CLocalUpgrades::progress(const std::string& key, int& percent)
{
    const std::lock_guard lock(m_mutex);
    const auto entry = m_upgrades.find(key);
    if (entry == m_upgrades.end())
        return upgradeNotStarted;
    const Upgrade& upgrade = *entry->second;
    // The caller's percent is left alone on failure. While running it is at most 99, so 100 means
    // that finish() has run.
    if (upgrade.result == upgradeOk)
        percent = upgrade.running ? upgrade.percent.load() : 100;
    return upgrade.result;
}

// Drops the key's previous result even when the camera turns out not to exist.
int CLocalUpgrades::admit(const std::string& key, const CameraPtr& camera)
{
    if (m_exiting || (m_upgrades.contains(key) && m_upgrades[key]->running))
        return upgradeBusy;
    m_upgrades.erase(key);
    return camera ? upgradeOk : upgradeNoSuchCamera;
}

bool CLocalUpgrades::serve(CInternalCamera& camera, const std::string& path)
{
    if (!m_manager)
        m_manager.emplace();
    if (camera.getType() != CameraTypes::typeGige)
        return m_manager->impl().startPolling();
    // A further GigE camera joins the server that is already running; its own file travels in the
    // source that start() passes to upgradeCamera().
    return m_manager->isStart() || m_manager->startServer(path.c_str());
}

void CLocalUpgrades::releaseIdleManager()
{
    if (std::ranges::none_of(m_upgrades, [](const auto& entry) { return entry.second->running; }))
        m_manager.reset();
}

// Runs on the follower thread and needs the upgrade's task to stay in the manager, since a camera
// without one counts as finished. finish() removes it only afterwards.
int CLocalUpgrades::follow(Upgrade& upgrade, Infra::CThread& thread)
{
    using enum SUpgradeProgress::EState;

    SUpgradeProgress last;
    Clock::time_point lastChange = Clock::now();
    while (thread.sleepWhileLooping(ReconnectIntervalMs)) {
        const SUpgradeProgress now = m_manager->getUpgradeProcess(upgrade.camera);
        if (now.state == stateFinished)
            return upgradeOk;
        // stateDeviceLost is not among these: the loop goes on trying to reconnect until the stall
        // limit.
        if (now.state == stateConnectFailed || now.state == stateReadIdFailed || now.state == stateFailed)
            return upgradeFailed;

        // Any change of state or percentage restarts the five minutes, even a fall.
        if (now.state != last.state || now.progress != last.progress)
            lastChange = Clock::now();
        else if (Clock::now() - lastChange > StallLimit)
            return upgradeStalled;
        last = now;
        // The shown value never falls: after 60, a report of 20 still shows 60, and a report of
        // 100 shows 99.
        upgrade.percent = std::clamp<int>(now.progress, upgrade.percent, 99);

        // The manager reconnects once, and only in some states; nor does it know of an application's closing the
        // camera.
        if (!upgrade.camera->isConnected(true))
            upgrade.camera->connect(CameraTypes::accessPermissionControl);
    }
    return upgradeFailed;
}

// Runs on the follower, or on the caller's thread when no follower started. The slow steps come
// before the lock, and the manager is usable until then because the upgrade still counts as
// running.
int CLocalUpgrades::finish(Upgrade& upgrade, int result)
{
    if (const auto task = m_manager->impl().findTask(upgrade.camera)) {
        // Without the removal, a manager kept alive by other upgrades would refuse this camera the
        // next time.
        m_manager->impl().removeTask(task);
        // Removing waits for a push, which may yet have failed.
        if (task->status().state == SUpgradeStatus::failed)
            result = upgradeFailed;
        if (result != upgradeOk) {
            QX_LOG_ERROR("the upgrade of [%s] failed in state %u after: %s", upgrade.camera->getKey().c_str(),
                         task->status().state, task->log().lastMessage().c_str());
        }
    }
    // Before running is cleared, as otherwise a new start for the same key could have its
    // connection closed here.
    upgrade.camera->disConnect();

    const std::lock_guard lock(m_mutex);
    // Must precede releaseIdleManager(), which would otherwise count this upgrade and keep the
    // manager.
    upgrade.running = false;
    upgrade.result = result;
    releaseIdleManager();
    return result;
}

// Joins outside the lock, because each follower needs it in finish() to end. The copied pointers
// keep the upgrades alive meanwhile.
void CLocalUpgrades::shutDown()
{
    std::vector<std::shared_ptr<Upgrade>> followed;
    {
        const std::lock_guard lock(m_mutex);
        m_exiting = true;
        for (const auto& [key, upgrade] : m_upgrades) {
            // An upgrade without a follower is still inside start(), which will see m_exiting, or
            // has ended there.
            if (upgrade->follower)
                followed.push_back(upgrade);
        }
    }
    for (const auto& upgrade : followed)
        upgrade->follower->stopAndJoin();
}

} // namespace

int QX_CU_InitBeforeUpgrade(const char* cameraKey, const SUpgradeOptions* /*options*/)
{
    return CLocalUpgrades::instance().prepare(cameraKey);
}

int QX_CU_CallStartUpgrade(const char* cameraKey, const char* path)
{
    return CLocalUpgrades::instance().start(cameraKey, path);
}

// Both pointers must be valid: the key becomes a std::string and progress is dereferenced at once.
int QX_CU_CallUpgradeProgress(const char* cameraKey, int* progress)
{
    return CLocalUpgrades::instance().progress(cameraKey, *progress);
}

} // namespace Korva::GenICam
