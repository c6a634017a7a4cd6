#pragma once

#include "core/camera/InternalAssistant.h"
#include "core/events/InternalEventManager.h"
#include "core/upgrade/TftpSocket.h"
#include "qxsdk/infra/Thread.h"

#include <atomic>

namespace Korva::GenICam {

/// How far a camera's upgrade is, as its progress register has it.
struct SUpgradeStatus {
    /// Up to `updating` the camera reports them; 1 to 3 are further phases of its own.
    enum EState : uint8_t {
        finished = 0,
        updating = 4,
        created = 5,
        connectFailed = 6,
        readIdFailed = 7,
        failed = 8,
        readyForFile = 9,
        deviceLost = 10,
    };

    static SUpgradeStatus fromWord(uint32_t word)
    {
        return {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8)};
    }
    uint16_t word() const { return static_cast<uint16_t>(percent << 8 | state); }
    bool isRunning() const { return state == updating || state == created || state == readyForFile; }

    uint8_t state = finished;
    uint8_t percent = 0;
};

/// The upgrade of one camera. Any thread may call it, and its owner calls stop() before letting go of it.
///
/// Lock order: m_cameraMutex or m_transferMutex, never both; then the status, the socket or the log.
class CUpgradeTask : public std::enable_shared_from_this<CUpgradeTask> {
public:
    CUpgradeTask(const Memory::TSharedPtr<CInternalCamera>& camera, const SFirmwareSource& source);

    /// Connects the camera and tells it to upgrade. The file then travels on other threads.
    bool startCameraUpgrade();
    void readUpgradeProgress();
    /// Waits for a push to end, and for whatever else the task is doing; from then on it leaves the camera alone.
    void stop();

    /// False, with nothing done, unless the sender is this task's camera.
    bool handleTftpRequest(Bytes datagram, SUdpEndpoint sender);

    SUpgradeStatus status() const;
    const CUpgradeLog& log() const { return m_log; }
    const Memory::TSharedPtr<CInternalCamera>& camera() const { return m_camera; }

private:
    bool prepareCamera();
    /// Logs, sets the state and disconnects. Always false.
    bool abandon(SUpgradeStatus::EState state, const std::string& reason);
    void setState(SUpgradeStatus::EState state, bool polling);
    bool isPolling() const;

    bool writeRegister(uint64_t address, uint32_t value);
    bool writeMemory(uint64_t address, Bytes bytes);

    void pushFileByRegisters();
    void onConnectState(const SConnectArg& event);
    void onDataSocketInput(Bytes datagram, SUdpEndpoint sender);

    const Memory::TSharedPtr<CInternalCamera> m_camera;
    const bool m_fetchesFile; ///< by TFTP, as GigE Vision cameras do
    const std::optional<uint32_t> m_cameraIp;
    const std::string m_filePath;
    CInternalAssistantEx m_assistant;
    CUpgradeLog m_log;

    mutable std::mutex m_statusMutex;
    SUpgradeStatus m_status{SUpgradeStatus::created};
    /// Set while the progress is polled. A restart closes the camera for a while, and a discovery would then drop it.
    std::shared_ptr<void> m_polledCamera;

    std::mutex m_cameraMutex; ///< held throughout the preparation, a poll and a reconnection
    std::atomic<bool> m_stopped = false;
    CInternalEventManager::Proc<SConnectArg> m_subscription;
    Infra::CThreadLite m_pushThread;

    std::mutex m_transferMutex;
    CTftpSocket m_dataSocket;
    CTftpTransfer m_transfer;
};

} // namespace Korva::GenICam
