#pragma once

#include "core/upgrade/InternalUpgradeManager.h"
#include "core/upgrade/NetworkPoolLease.h"
#include "core/upgrade/UpgradeTask.h"

#include <map>

namespace Korva::GenICam {

class CInternalUpgradeManager::Impl {
public:
    using CameraPtr = Memory::TSharedPtr<CInternalCamera>;
    using TaskPtr = std::shared_ptr<CUpgradeTask>;

    Impl();
    ~Impl();

    bool startServer(const char* path);
    void stopServer();
    bool isStart() const { return m_started; }
    bool isIdle() const;

    /// What the path given to startServer stands for.
    SFirmwareSource serverSource() const;
    bool upgradeCamera(const CameraPtr& camera, const SFirmwareSource& source);
    /// Null if the camera has none.
    TaskPtr findTask(const CameraPtr& camera) const;
    /// What stopServer does to every task.
    void removeTask(const TaskPtr& task);

    /// Follows the tasks' progress without opening the server's port, which only GigE Vision cameras need.
    bool startPolling();
    void pollTasks() const;

private:
    bool startProgressThread();
    std::vector<TaskPtr> tasks() const;
    void onServerInput(Bytes datagram, SUdpEndpoint sender) const;

    const CNetworkPoolLease m_pool;

    /// Never held while a task works: a camera that has stopped answering must not hold up the others' callers.
    mutable std::mutex m_mutex;
    std::map<std::string, TaskPtr> m_tasks;
    SFirmwareSource m_source;

    std::mutex m_startMutex; ///< held throughout a start or a stop, and taken before m_mutex
    std::atomic<bool> m_started = false;
    Infra::CThreadLite m_progressThread;
    CTftpSocket m_serverSocket;
};

} // namespace Korva::GenICam
