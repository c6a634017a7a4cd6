#include "core/upgrade/UpgradeManagerImpl.h"

#include "core/Errors.h"
#include "core/camera/InternalCamera.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace Korva::GenICam {

namespace {

constexpr uint16_t TftpPort = 69;
constexpr unsigned PollIntervalMs = 2000;

} // namespace

CInternalUpgradeManager::Impl::Impl()
    : m_progressThread(
          [this](Infra::CThreadLite& thread) {
              do
                  pollTasks();
              while (thread.sleepWhileLooping(PollIntervalMs));
          },
          "upgradeProgressThread"),
      m_serverSocket([this](Bytes datagram, SUdpEndpoint sender) { onServerInput(datagram, sender); })
{}

CInternalUpgradeManager::Impl::~Impl()
{
    stopServer();
}

bool CInternalUpgradeManager::Impl::startServer(const char* path)
{
    const std::lock_guard starting(m_startMutex);
    if (!path || m_started)
        return false;
    {
        const std::lock_guard lock(m_mutex);
        m_source = SFirmwareSource::fromServerPath(path);
    }

    if (!m_serverSocket.open({0, TftpPort})) {
        const int reason = errno;
        return QX_FAIL(CoreError::Refused, "the TFTP server cannot open UDP port %u: %s%s", TftpPort,
                       std::generic_category().message(reason).c_str(),
                       reason == EACCES ? " (the process needs CAP_NET_BIND_SERVICE)" : "");
    }
    m_started = startProgressThread();
    if (!m_started)
        m_serverSocket.close();
    return m_started;
}

void CInternalUpgradeManager::Impl::stopServer()
{
    const std::lock_guard stopping(m_startMutex);
    m_progressThread.stopAndJoin();
    m_serverSocket.close();
    for (const TaskPtr& task : tasks())
        removeTask(task);
    m_started = false;
}

bool CInternalUpgradeManager::Impl::isIdle() const
{
    return std::ranges::none_of(tasks(), [](const TaskPtr& task) { return task->status().isRunning(); });
}

SFirmwareSource CInternalUpgradeManager::Impl::serverSource() const
{
    const std::lock_guard lock(m_mutex);
    return m_source;
}

bool CInternalUpgradeManager::Impl::upgradeCamera(const CameraPtr& camera, const SFirmwareSource& source)
{
    if (!camera)
        return false;
    const std::string key = camera->getKey().str();
    const auto task = std::make_shared<CUpgradeTask>(camera, source);
    if (const std::lock_guard lock(m_mutex); !m_tasks.try_emplace(key, task).second)
        return false;
    return task->startCameraUpgrade();
}

CInternalUpgradeManager::Impl::TaskPtr CInternalUpgradeManager::Impl::findTask(const CameraPtr& camera) const
{
    if (!camera)
        return nullptr;
    const std::string key = camera->getKey().str();
    const std::lock_guard lock(m_mutex);
    // A camera that has left the registry no longer knows its key, and must not pass for finished.
    const auto entry = std::ranges::find_if(
        m_tasks, [&](const auto& task) { return task.first == key || task.second->camera() == camera; });
    return entry != m_tasks.end() ? entry->second : nullptr;
}

void CInternalUpgradeManager::Impl::removeTask(const TaskPtr& task)
{
    task->stop();
    const std::lock_guard lock(m_mutex);
    std::erase_if(m_tasks, [&](const auto& entry) { return entry.second == task; });
}

bool CInternalUpgradeManager::Impl::startPolling()
{
    const std::lock_guard starting(m_startMutex);
    return startProgressThread();
}

bool CInternalUpgradeManager::Impl::startProgressThread()
{
    return m_progressThread.looping() || m_progressThread.createThread();
}

void CInternalUpgradeManager::Impl::pollTasks() const
{
    for (const TaskPtr& task : tasks())
        task->readUpgradeProgress();
}

std::vector<CInternalUpgradeManager::Impl::TaskPtr> CInternalUpgradeManager::Impl::tasks() const
{
    std::vector<TaskPtr> all;
    const std::lock_guard lock(m_mutex);
    for (const auto& entry : m_tasks)
        all.push_back(entry.second);
    return all;
}

void CInternalUpgradeManager::Impl::onServerInput(Bytes datagram, SUdpEndpoint sender) const
{
    for (const TaskPtr& task : tasks()) {
        if (task->handleTftpRequest(datagram, sender))
            break;
    }
}

} // namespace Korva::GenICam
