#include "transport/gigecard/camera/CardCamDevice.h"

#include "transport/common/Failure.h"
#include "transport/gev/Bootstrap.h"
#include "transport/gev/DeviceAccess.h"

#include <charconv>

namespace Korva::KRGenTL {
namespace {

using namespace std::chrono_literals;

constexpr uint32_t technologyNumber = 11;
constexpr HeartbeatRules heartbeatRules{.longestQuarteredTimeout = 8000ms,
                                        .timeout = 8000ms,
                                        .announcesEachAnswer = false,
                                        .texts = &HeartbeatTexts::cardCamera};
constexpr auto answerWait = 500ms;

// Our own cameras start an exposure at a write to one of these.
constexpr uint32_t triggerRegisters[] = {0x4E05C188, 0x4E05C18C, 0x2200011C, 0x22000164};

// What the camera is told of its message channel's retries.
constexpr uint32_t messageRetryCount = 3;
constexpr uint32_t messageTimeoutMs = 300;
/// What a camera whose subscribers cannot be made says before it goes on without them.
constexpr char signalsMissing[] = "m_pStatusSignal is NULL!";

struct Capabilities {
    uint32_t capability = 0;
    uint32_t messageChannels = 0;
    uint32_t streamChannels = 0;
};

/// The three registers in one command, or one by one where a camera refuses that; nothing when any read fails.
std::optional<Capabilities> readCapabilities(CRegisterChannel& command)
{
    const uint32_t addresses[] = {Bootstrap::GvcpCapability, Bootstrap::MessageChannelCount,
                                  Bootstrap::StreamChannelCount};
    uint32_t values[std::size(addresses)] = {};
    if (!command.getRegisterMulti(addresses, values)) {
        // Read as the combined one is: before the connection counts as made.
        for (size_t i = 0; i < std::size(addresses); ++i) {
            if (!command.getRegisterMulti({&addresses[i], 1}, {&values[i], 1}))
                return std::nullopt;
        }
    }
    return Capabilities{values[0], values[1], values[2]};
}

/// A decimal text that is nothing else.
std::optional<uint16_t> portNumberOf(const std::string& text)
{
    uint16_t port = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    return error == std::errc() && end == text.data() + text.size() && !text.empty() ? std::optional(port)
                                                                                     : std::nullopt;
}

} // namespace

CGigECardCamDevice::CGigECardCamDevice(const CTLInfo& info, TLInterfacePtr parent)
    : CGvcpDevice("GigECardCameraVisionDevice", info, defaultEventSlots, signalsMissing), m_parent(std::move(parent)),
      m_heartbeat(
          m_command, signals(), info.value(InfoKey::SerialNumber), [] {}, heartbeatRules)
{
    m_command.setAnswerTimeout(answerWait);
}

CGigECardCamDevice::~CGigECardCamDevice()
{
    m_host->detach();
    disConnect();
    m_messageEvent.stop();
}

bool CGigECardCamDevice::connect(uint32_t accessPermission)
{
    if (isConnected(true))
        return true;
    m_command.setAccessPermission(accessPermission);
    for (const auto step :
         {&CGigECardCamDevice::openLink, &CGigECardCamDevice::takeControl, &CGigECardCamDevice::loadDescription}) {
        if (const ConnectFailure failure = (this->*step)()) {
            m_heartbeat.stop();
            m_command.setConnected(false);
            if (step != &CGigECardCamDevice::openLink)
                releaseControl(m_command);
            m_link.close();
            if (failure.code != 0)
                return QX_FAIL(failure.code, "%s", failure.text);
            if (failure.text)
                QX_LOG_ERROR("%s", failure.text);
            return false;
        }
    }
    m_opened = true;
    const CTLInfo info = information();
    QX_LOG_INFO("end. connect serialNum:(%s) mac#port:(%s#%s) success", info.value(InfoKey::SerialNumber).c_str(),
                info.value(InfoKey::Mac).c_str(), info.value("Port ID").c_str());
    return true;
}

CGigECardCamDevice::ConnectFailure CGigECardCamDevice::openLink()
{
    const CTLInfo info = information();
    const std::string* path = info.find("Device ID");
    const std::string* port = info.find("Port ID");
    const std::string* address = info.find(InfoKey::IpAddress);
    const std::string* mac = info.find(InfoKey::Mac);
    if (!path || !port || !address || !mac || path->empty() || port->empty() || address->empty() || mac->empty())
        return "sDeviceID or sPort or sIPValue is empty.";
    QX_LOG_INFO("begin. camera serialNum:(%s) card port:(%s) ip:(%s) mac:(%s) device id:(%s)",
                info.value(InfoKey::SerialNumber).c_str(), port->c_str(), address->c_str(), mac->c_str(),
                path->c_str());

    const std::optional<uint16_t> portNumber = portNumberOf(*port);
    const std::optional<uint32_t> ip = parseIp(*address);
    if (!portNumber || !ip)
        return "sPort or sIPValue cannot be read.";
    const std::optional<MacAddress> macAddress = parseMac(*mac);
    if (!macAddress) {
        QX_LOG_ERROR("convert mac-str to mac-int failed! MAC[%s]", mac->c_str());
        return ConnectFailure::logged();
    }
    // A handle of an earlier connection is closed by open(), not overwritten.
    if (!m_link.open(*path, *portNumber, *ip, *macAddress))
        return "connect camera base failed.";
    return nullptr;
}

CGigECardCamDevice::ConnectFailure CGigECardCamDevice::takeControl()
{
    if (!m_command.isMonitor() &&
        !m_command.setRegister(Bootstrap::ControlChannelPrivilege, Bootstrap::Privilege::Control))
        return "set CCP register(0xa00) value(0x02) failed.";
    if (agreeHeartbeatTimeout(m_command, m_heartbeat))
        return "connect fail, fail to set heartbeat timeout register.";
    const std::optional<Capabilities> capabilities = readCapabilities(m_command);
    if (!capabilities)
        return "connect fail, fail to get capability from registers.";
    const bool hasMessageChannel = capabilities->messageChannels != 0;
    // Of the failures here, only those of the message channel's settings have a code of their own.
    if (!m_command.isMonitor() && hasMessageChannel) {
        if (!m_command.setRegister(Bootstrap::MessageChannelRetryCount, messageRetryCount))
            return {"connect fail, fail to set GevMCRC register.", TLError::AccessDenied};
        if (!m_command.setRegister(Bootstrap::MessageChannelTimeout, messageTimeoutMs))
            return {"connect fail, fail to set GevMCTT register.", TLError::AccessDenied};
    }
    QX_LOG_INFO("device capability:0x%x msgChannels:%d stmChannels:%d", capabilities->capability,
                static_cast<int>(capabilities->messageChannels & 0xFFFF),
                static_cast<int>(capabilities->streamChannels & 0xFFFF));
    m_hasMessageChannel = hasMessageChannel;
    m_streamChannelCount = static_cast<uint16_t>(capabilities->streamChannels);
    if (!m_heartbeat.start())
        return "connect fail, fail to start heartbeat thread.";
    return nullptr;
}

CGigECardCamDevice::ConnectFailure CGigECardCamDevice::loadDescription()
{
    DescriptionDownload download = m_command.downloadDescription();
    if (download.failure != DescriptionDownload::Failure::none)
        return "get XML Description fail";
    download.content.resize(download.location.length);
    m_description = {std::move(download.content), download.location.fileName};
    return nullptr;
}

bool CGigECardCamDevice::disConnect()
{
    QX_LOG_INFO("begin.");
    if (!m_opened.exchange(false))
        return false;
    m_messageEvent.stop();
    m_heartbeat.stop();
    m_description = {};
    if (m_command.setConnected(false) && !releaseControl(m_command))
        QX_FAIL(TLError::CloseControlChannel, "close control Channel failed\n");
    m_command.setAccessPermission(accessPermissionOpen);
    if (!m_link.close())
        QX_LOG_ERROR("disconnect failed.");
    const CTLInfo info = information();
    QX_LOG_INFO("end. camera mac key:(%s#%s)", info.value(InfoKey::Mac).c_str(), info.value("Port ID").c_str());
    return true;
}

bool CGigECardCamDevice::isConnected(bool live)
{
    return m_opened && (!live || m_command.isConnected());
}

bool CGigECardCamDevice::getType(uint32_t& type)
{
    type = technologyNumber;
    return true;
}

bool CGigECardCamDevice::setRegister(uint64_t address, uint64_t wireValue, uint32_t&, bool)
{
    if (m_command.isMonitor())
        return false;
    const auto wanted = gvcpAddress(address);
    if (!wanted)
        return false;
    uint32_t value = swapWireOrder(lowWord(wireValue));
    if (address == Bootstrap::streamChannelPacketSize(0))
        value = adjustPacketSize(value);
    // Adopted before the write, so that a heartbeat probe in between already waits as long as the camera will.
    if (address == Bootstrap::HeartbeatTimeout)
        m_heartbeat.adoptTimeout(CHeartbeat::Milliseconds(value));
    if (std::ranges::find(triggerRegisters, address) != std::end(triggerRegisters))
        noteSoftwareTrigger();
    if (!m_command.setRegister(*wanted, value))
        return false;
    if (address == Bootstrap::streamChannelPacketSize(0)) {
        const std::lock_guard lock(m_mutex);
        m_packetSize = value & Bootstrap::PacketSize::SizeMask;
    }
    return true;
}

bool CGigECardCamDevice::downLoadXML(uint8_t*& data, uint32_t& length, Infra::CString& fileName)
{
    return m_description.handOut(data, length, fileName);
}

bool CGigECardCamDevice::attachEvent(EventProc)
{
    return false;
}

bool CGigECardCamDevice::detachEvent(EventProc, bool)
{
    return true;
}

bool CGigECardCamDevice::attachStreamEvent(StreamEventProc)
{
    return false;
}

bool CGigECardCamDevice::detachStreamEvent(StreamEventProc, bool)
{
    return false;
}

// What the stream reaches through its host.

void CCardCamHost::detach()
{
    const std::lock_guard lock(m_mutex);
    m_device = nullptr;
}

PCIE_GIGE_HANDLE CCardCamHost::driverHandle()
{
    const std::lock_guard lock(m_mutex);
    return m_device ? m_device->m_link.handle() : 0;
}

uint32_t CCardCamHost::refreshPacketSize()
{
    const std::lock_guard lock(m_mutex);
    return m_device ? m_device->refreshPacketSize() : 0;
}

bool CCardCamHost::hasExtendedIds()
{
    const std::lock_guard lock(m_mutex);
    return m_device && m_device->hasExtendedIds();
}

std::string CCardCamHost::portInfo()
{
    const std::lock_guard lock(m_mutex);
    if (!m_device)
        return {};
    const CTLInfo info = m_device->information();
    return info.value(InfoKey::SerialNumber) + "(" + info.value("Port_STR") + ")";
}

} // namespace Korva::KRGenTL
