#include "core/upgrade/UpgradeTask.h"

#include "core/camera/CameraImpl.h"
#include "core/registry/CameraInfo.h"
#include "core/registry/InterfaceInfo.h"
#include "core/registry/InternalSystem.h"
#include "foundation/utils/Text.h"
#include "transport/gev/IpText.h"

#include <bit>
#include <cstring>

namespace Korva::GenICam {

using CameraPtr = Memory::TSharedPtr<CInternalCamera>;
using enum SUpgradeStatus::EState;

namespace {

namespace Register {
constexpr uint64_t SerialNumber = 0xD8; ///< 16 bytes
constexpr uint64_t FileWindow = 0xEFFFFC80;
constexpr uint64_t Finish = 0xEFFFFFC4;
constexpr uint64_t AccessValue = 0xEFFFFFE4;
constexpr uint64_t Progress = 0xEFFFFFE8;
constexpr uint64_t ServerAddress = 0xEFFFFFEC; ///< 16 bytes of text
constexpr uint64_t Command = 0xEFFFFFFC;
} // namespace Register

constexpr uint32_t StartCommand = 1;
/// Cameras expect the bytes 01 00 00 00 here.
constexpr uint32_t FinishCommand = 0x01000000;

/// What unlocks a camera for upgrading. The firmware must fold its serial number in the same way, and that has not been
/// proven against a real camera.
uint32_t accessValueOf(Bytes serialNumber)
{
    uint32_t value = 0;
    for (const uint8_t byte : serialNumber)
        value = std::rotl(value, 5) ^ byte;
    return value;
}

std::optional<uint32_t> cameraIpOf(const CameraPtr& camera)
{
    Infra::CString text;
    CInternalGigECameraInfo(camera).getIpAddress(text);
    return KRGenTL::parseIp(text.c_str());
}

/// Empty when the registry does not know the camera's adapter.
std::string serverIpOf(const CameraPtr& camera)
{
    Infra::CString text;
    if (const auto adapter = CInternalSystem::getInstance()->getGigEInterfaceInfoByCamera(camera))
        adapter->getIpAddress(text);
    return text.str();
}

} // namespace

CUpgradeTask::CUpgradeTask(const CameraPtr& camera, const SFirmwareSource& source)
    : m_camera(camera), m_fetchesFile(camera->getType() == CameraTypes::typeGige),
      m_cameraIp(m_fetchesFile ? cameraIpOf(camera) : std::nullopt), m_filePath(source.file),
      m_assistant([camera] { return camera; }),
      m_pushThread([this](Infra::CThreadLite&) { pushFileByRegisters(); }, "filePushThread"),
      m_dataSocket([this](Bytes datagram, SUdpEndpoint sender) { onDataSocketInput(datagram, sender); }, &m_log),
      m_transfer(m_dataSocket, m_log, source, m_fetchesFile ? KRGenTL::parseIp(serverIpOf(camera)).value_or(0) : 0)
{}

bool CUpgradeTask::startCameraUpgrade()
{
    const std::lock_guard lock(m_cameraMutex);
    if (m_stopped)
        return false;

    m_log.add("start upgrade...\n");
    if (!m_camera->connect(CameraTypes::accessPermissionControl)) {
        m_log.add("connect fail...\n");
        setState(connectFailed, false);
        return false;
    }
    if (!prepareCamera())
        return false;
    setState(readyForFile, true);
    m_log.add("ready for file sending.\n");

    // Unsubscribing does not wait for a call that has begun.
    m_subscription = [weak = weak_from_this()](const SConnectArg& event) {
        if (const auto task = weak.lock())
            task->onConnectState(event);
    };
    CInternalEventManager(m_camera).subscribeConnectArgs(m_subscription);

    return m_fetchesFile || m_pushThread.createThread() || abandon(failed, "start push thread fail...");
}

bool CUpgradeTask::prepareCamera()
{
    uint8_t serialNumber[16] = {};
    if (uint32_t length = sizeof serialNumber; !m_assistant.readMemory(Register::SerialNumber, serialNumber, length))
        return abandon(readIdFailed, "read device ID fail...");
    if (!writeRegister(Register::AccessValue, accessValueOf(serialNumber)))
        return abandon(failed, "password error...");

    if (m_fetchesFile) {
        char address[16];
        copyText(address, serverIpOf(m_camera));
        if (!writeMemory(Register::ServerAddress, {reinterpret_cast<const uint8_t*>(address), sizeof address}))
            return abandon(failed, "set tftp server IP fail...");
    }
    return writeRegister(Register::Command, StartCommand) || abandon(failed, "send upgrade command fail...");
}

void CUpgradeTask::readUpgradeProgress()
{
    // Asked first, so as not to wait for a preparation.
    if (!isPolling())
        return;

    const std::lock_guard lock(m_cameraMutex);
    uint64_t raw = 0;
    uint32_t length = sizeof(uint32_t);
    if (m_stopped || !m_camera->isConnected(true) || !m_assistant.readReg(Register::Progress, &raw, length))
        return;
    // The read's retries can outlast a restart. Its answer would then hide the loss, and prevent the reconnection.
    if (!m_camera->isConnected(true))
        return;

    const auto status = SUpgradeStatus::fromWord(ByteReader(&raw, sizeof raw).be32());
    {
        const std::lock_guard statusLock(m_statusMutex);
        if (!m_polledCamera)
            return;
        m_status = status;
        if (status.state == finished)
            m_polledCamera.reset();
    }
    m_log.add("progress.%u..\n", status.word());
    if (status.state == finished)
        writeRegister(Register::Finish, FinishCommand);
}

void CUpgradeTask::stop()
{
    {
        const std::lock_guard lock(m_cameraMutex);
        if (m_stopped.exchange(true))
            return;
    }
    if (m_subscription)
        CInternalEventManager(m_camera).unsubscribeConnectArgs(m_subscription);
    m_pushThread.stopAndJoin();

    m_dataSocket.Shutdown();
    const std::lock_guard lock(m_transferMutex);
    m_transfer.stopTransfer();
}

bool CUpgradeTask::handleTftpRequest(Bytes datagram, SUdpEndpoint sender)
{
    if (sender.ip != m_cameraIp)
        return false;
    const std::lock_guard lock(m_transferMutex);
    if (!m_stopped)
        m_transfer.handleTftpRequest(datagram, sender);
    return true;
}

void CUpgradeTask::onDataSocketInput(Bytes datagram, SUdpEndpoint sender)
{
    const std::lock_guard lock(m_transferMutex);
    m_transfer.onDataSocketInput(datagram, sender);
}

SUpgradeStatus CUpgradeTask::status() const
{
    const std::lock_guard lock(m_statusMutex);
    return m_status;
}

bool CUpgradeTask::isPolling() const
{
    const std::lock_guard lock(m_statusMutex);
    return m_polledCamera != nullptr;
}

void CUpgradeTask::setState(SUpgradeStatus::EState state, bool polling)
{
    const std::lock_guard lock(m_statusMutex);
    m_status = {state};
    m_polledCamera = polling ? m_camera->impl().hold() : nullptr;
}

bool CUpgradeTask::abandon(SUpgradeStatus::EState state, const std::string& reason)
{
    m_log.add("%s\n", reason.c_str());
    setState(state, false);
    m_camera->disConnect();
    return false;
}

bool CUpgradeTask::writeRegister(uint64_t address, uint32_t value)
{
    // A register's bytes travel as they lie in memory.
    uint64_t raw = 0;
    uint32_t length = sizeof value;
    std::memcpy(&raw, ByteWriter().be32(value).view().data(), length);
    return m_assistant.writeReg(address, raw, length);
}

bool CUpgradeTask::writeMemory(uint64_t address, Bytes bytes)
{
    auto length = static_cast<uint32_t>(bytes.size());
    return m_assistant.writeMemory(address, bytes.data(), length);
}

/// Runs to its end even when asked to stop: half a file could leave the camera without firmware.
void CUpgradeTask::pushFileByRegisters()
{
    const auto fail = [this](const std::string& reason) { abandon(failed, reason); };
    if (m_filePath.empty())
        return fail("upgrade file name is empty...");
    CFirmwareFile file;
    if (!file.open(m_filePath))
        return fail("con't open send file " + m_filePath + "!");

    for (int block = 1;; ++block) {
        const std::optional<Bytes> data = file.read();
        if (!data)
            return fail("read send file fail...");
        if (data->empty())
            break;
        m_log.add("sending block %d\n", block);
        if (!writeMemory(Register::FileWindow, *data))
            return fail("writeMemory fail(sending file)...");
    }
    m_log.add("file send finish\n");
}

void CUpgradeTask::onConnectState(const SConnectArg& event)
{
    if (event.event == SConnectArg::offLine) {
        const std::lock_guard lock(m_statusMutex);
        if (m_status.isRunning()) {
            m_status.state = deviceLost;
            m_log.add("device lost connection...\n");
        }
        return;
    }

    const std::lock_guard lock(m_cameraMutex);
    if (m_stopped || status().state != deviceLost)
        return;
    m_camera->disConnect();
    m_camera->connect(CameraTypes::accessPermissionControl);
    m_log.add("device reconnected...\n");
}

} // namespace Korva::GenICam
