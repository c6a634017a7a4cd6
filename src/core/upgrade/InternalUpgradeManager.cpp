/*
 * Forwards the public upgrade calls to Impl, which does the work. What is added here is the
 * translation of a task's internal state into the numbers that applications see.
 */
#include "core/upgrade/InternalUpgradeManager.h"

#include "core/upgrade/UpgradeManagerImpl.h"

namespace Korva::GenICam {

using CameraPtr = Memory::TSharedPtr<CInternalCamera>;

CInternalUpgradeManager::CInternalUpgradeManager() : m_impl(std::make_unique<Impl>()) {}

// Defined here because the unique_ptr needs the complete Impl to delete it, and the header only
// declares that class.
CInternalUpgradeManager::~CInternalUpgradeManager() = default;

bool CInternalUpgradeManager::startServer(const char* path)
{
    return m_impl->startServer(path);
}

void CInternalUpgradeManager::stopServer()
{
    m_impl->stopServer();
}

bool CInternalUpgradeManager::isStart()
{
    return m_impl->isStart();
}

bool CInternalUpgradeManager::isIdle()
{
    return m_impl->isIdle();
}

bool CInternalUpgradeManager::upgradeCamera(CameraPtr camera)
{
    return m_impl->upgradeCamera(camera, m_impl->serverSource());
}

SUpgradeProgress CInternalUpgradeManager::getUpgradeProcess(CameraPtr camera)
{
    using enum SUpgradeProgress::EState;
    // Indexed by the state of SUpgradeStatus, so its order must follow that enumeration: state 4
    // gives stateUpdating, state 9 stateReadyForFile.
    constexpr SUpgradeProgress::EState ByTaskState[] = {
        stateFinished,      stateCameraPhaseB, stateCameraPhaseA, stateCameraPhaseB, stateUpdating,   stateStarted,
        stateConnectFailed, stateReadIdFailed, stateFailed,       stateReadyForFile, stateDeviceLost,
    };

    const auto task = m_impl->findTask(camera);
    const SUpgradeStatus status = task ? task->status() : SUpgradeStatus();
    // Reports 100 whatever percentage the task had reached.
    if (status.state == SUpgradeStatus::finished)
        return {stateFinished, 100};
    // A state past the end of the table is reported as stateStarted with 0 percent.
    if (status.state >= std::size(ByTaskState))
        return {};
    return {ByTaskState[status.state], status.percent};
}

bool CInternalUpgradeManager::getUpgradeLog(CameraPtr camera, Infra::CString& log)
{
    const auto task = m_impl->findTask(camera);
    if (task)
        log = task->log().text().c_str();
    return task != nullptr;
}

} // namespace Korva::GenICam
