#include "transport/gige/GigeDevice.h"

#include "transport/common/Failure.h"
#include "transport/gev/Bootstrap.h"
#include "transport/gev/DeviceAccess.h"
#include "transport/gige/IpConfiguration.h"

#include <algorithm>
#include <cstdlib>

namespace Korva::KRGenTL {
namespace {

constexpr uint32_t technologyNumber = 0;
constexpr uint16_t exitAnswerTimeoutMs = 200;
constexpr uint16_t lostAnswerTimeoutMs = 1;

/// Our own cameras start an exposure at a write to one of these, so it is not held up by an acknowledge.
struct TriggerRegister {
    uint32_t address;
    bool timed; ///< the stream measures the way from the write to the frame
};
constexpr TriggerRegister triggerRegisters[] = {
    {0x4E05C188, true}, {0x4E05C18C, true}, {0x2200011C, false}, {0x22000164, false}};

/// Extended devices of type 1 name a control port of their own.
uint16_t controlPortOf(const CTLInfo& info)
{
    const auto text = [&](const char* name) { return info.find(name) ? info.find(name)->c_str() : ""; };
    const char* type = text(InfoKey::ExtendedDeviceType);
    const char* port = text(InfoKey::ExtendedGvcpPort);
    QX_LOG_INFO("sExtendType:%s sExtendGvspPort:%s sExtendGvcpPort:%s", type, text(InfoKey::ExtendedGvspPort), port);
    return std::atoi(type) == 1 ? static_cast<uint16_t>(std::atoi(port)) : Gvcp::Port;
}

uint32_t permissionFromPrivilege(uint32_t privilege, bool monitoring)
{
    using namespace Bootstrap::Privilege;
    if (privilege & Exclusive)
        return accessPermissionExclusive;
    if (privilege & Control && privilege & Switchover)
        return accessPermissionControlWithSwitchover;
    if (monitoring)
        return accessPermissionMonitor;
    return privilege & Control ? accessPermissionControl : accessPermissionOpen;
}

} // namespace

CGigeDevice::CGigeDevice(const CTLInfo& info, TLInterfacePtr adapter)
    : CGvcpDevice("GigeVisionDevice", info), m_adapter(std::move(adapter)),
      m_host(std::make_shared<CStreamHost>(m_command, signals(), info.value(InfoKey::SerialNumber))),
      m_userData(*m_command),
      m_streamChannel(*m_command, m_host, m_adapter, linkDownHandler(m_command, signals(), m_host->serialNumber())),
      m_messageChannel(*m_command, *m_host, signals()),
      m_heartbeat(*m_command, signals(), m_host->serialNumber(), [this] { logStreamStatistics(); })
{
    initProtocolEnv(info);
}

CGigeDevice::~CGigeDevice()
{
    disConnect();
    // A stream may outlive the device, and must not reach its subscribers then.
    signals()->streamEvent.detachAll(true);
}

/// After a failure the device exists all the same, and its requests fail.
void CGigeDevice::initProtocolEnv(const CTLInfo& info)
{
    const uint16_t port = controlPortOf(info);
    const auto address = parseIp(info.value(InfoKey::IpAddress));
    Infra::CString adapterIp;
    if (!getTLInterfaceInfoValue(m_adapter, InfoKey::IpAddress, adapterIp))
        QX_LOG_ERROR("get IP address value error");
    else if (!m_messageChannel.bind(adapterIp.str()))
        QX_LOG_ERROR("m_eventProtocol set local IP address [%s] error", adapterIp.c_str());
    else if (!address)
        QX_FAIL(TLError::Socket, "set socket remote address error");
    else if (!m_command->open(adapterIp.str(), {*address, port}))
        QX_LOG_ERROR("m_pCmdProtocol set local IP address %s error", adapterIp.c_str());
}

bool CGigeDevice::connect(uint32_t accessPermission)
{
    if (isConnected(true))
        return true;
    m_command->setAccessPermission(accessPermission);
    if (information().value(InfoKey::IpConfiguration) != IpConfigurationText::Valid) {
        return QX_FAIL(TLError::InvalidConfiguration,
                       "Under the network interface, this device does not have a valid IP configuration");
    }

    // Exclusive access asks for control too, so that other hosts can still watch.
    if (!m_command->isMonitor() &&
        !m_command->setRegister(Bootstrap::ControlChannelPrivilege, Bootstrap::Privilege::Control))
        return false;

    for (const auto step :
         {&CGigeDevice::agreeHeartbeatTimeout, &CGigeDevice::prepareMessageChannel, &CGigeDevice::startHeartbeat}) {
        if (const char* failure = (this->*step)()) {
            releaseControl();
            return QX_FAIL(TLError::AccessDenied, "connect fail, %s", failure);
        }
    }
    m_opened = true;
    return true;
}

const char* CGigeDevice::agreeHeartbeatTimeout()
{
    return KRGenTL::agreeHeartbeatTimeout(*m_command, m_heartbeat);
}

const char* CGigeDevice::prepareMessageChannel()
{
    bool hasMessageChannel = false;
    const char* failure = KRGenTL::prepareMessageChannel(*m_command, hasMessageChannel);
    m_hasMessageChannel = hasMessageChannel;
    return failure;
}

const char* CGigeDevice::startHeartbeat()
{
    return m_heartbeat.start() ? nullptr : "fail to start heartbeat thread.";
}

bool CGigeDevice::disConnect()
{
    m_description = std::vector<uint8_t>();
    if (!m_opened.exchange(false))
        return false;
    m_descriptionLoaded = false;

    m_messageChannel.stop();
    m_host->stopStreamEvents();
    m_heartbeat.stop();
    if (m_command->setConnected(false) && !releaseControl())
        return QX_FAIL(TLError::CloseControlChannel, "close control Channel failed\n");
    m_command->setAccessPermission(accessPermissionOpen);
    return true;
}

bool CGigeDevice::releaseControl()
{
    return KRGenTL::releaseControl(*m_command);
}

bool CGigeDevice::isConnected(bool live)
{
    return m_opened && m_descriptionLoaded && (!live || m_command->isConnected());
}

void CGigeDevice::prepareForExit()
{
    // The heartbeat may need many seconds to notice a loss, so the device is asked now.
    if (m_command->isConnected()) {
        uint16_t answerTimeoutMs = 0;
        getAnswerTimeout(answerTimeoutMs);
        setAnswerTimeout(std::min(answerTimeoutMs, exitAnswerTimeoutMs));
        if (m_command->getRegister(Bootstrap::HeartbeatTimeout))
            return;
    }
    // Every further request would queue behind the heartbeat's attempts.
    m_heartbeat.stop();
    m_command->setConnected(false);
    setAnswerTimeout(lostAnswerTimeoutMs);
}

bool CGigeDevice::getAccessPermission(uint32_t& permission)
{
    permission = accessPermissionUnknown;
    if (information().value(InfoKey::IpConfiguration) == IpConfigurationText::Invalid)
        return true;
    const auto privilege = m_command->getRegister(Bootstrap::ControlChannelPrivilege);
    if (privilege)
        permission = permissionFromPrivilege(*privilege, m_command->isMonitor());
    return privilege.has_value();
}

bool CGigeDevice::getType(uint32_t& type)
{
    type = technologyNumber;
    return true;
}

bool CGigeDevice::forceIpAddress(const char* ipAddress, const char* subnetMask, const char* gateway)
{
    const auto printable = [](const char* text) { return text ? text : "(null)"; };
    QX_LOG_INFO("begin! ip:[%s], subnetmask:[%s], gateway:[%s]", printable(ipAddress), printable(subnetMask),
                printable(gateway));
    if (isConnected(true)) {
        QX_LOG_ERROR("force ip failed, camera is connected.");
        return false;
    }
    auto* adapter = dynamic_cast<CGigeInterface*>(m_adapter.get());
    if (!adapter)
        return notSupported();

    CTLInfo info = information();
    const bool forced = forceIpConfiguration(*m_command, *adapter, info, ipAddress, subnetMask, gateway);
    setInformation(info);
    return forced;
}

bool CGigeDevice::setRegister(uint64_t address, uint64_t wireValue, uint32_t&, bool acknowledge)
{
    if (m_command->isMonitor())
        return false;
    const auto wanted = gvcpAddress(address);
    if (!wanted)
        return false;
    const uint32_t value = swapWireOrder(lowWord(wireValue));
    // Taken before the write, whatever its outcome: a probe in between already waits as long as the camera will.
    if (address == Bootstrap::HeartbeatTimeout)
        m_heartbeat.adoptTimeout(CHeartbeat::Milliseconds(value));

    const auto trigger = std::ranges::find(triggerRegisters, address, &TriggerRegister::address);
    if (trigger != std::end(triggerRegisters)) {
        noteSoftwareTrigger(trigger->timed);
        acknowledge = false;
    }
    return m_command->setRegister(*wanted, value, acknowledge);
}

void CGigeDevice::noteSoftwareTrigger(bool timed)
{
    if (const auto stream = m_streamChannel.stream()) {
        stream->addSoftwareTriggerCount();
        if (timed)
            m_host->noteCommandTime();
    }
}

bool CGigeDevice::downLoadXML(uint8_t*& data, uint32_t& length, Infra::CString& fileName)
{
    DescriptionDownload download = m_command->downloadDescription();
    if (download.failure != DescriptionDownload::Failure::none)
        return false;
    m_description = std::move(download.content);
    data = m_description.data();
    length = download.location.length;
    fileName = download.location.fileName;
    m_descriptionLoaded = true;
    return true;
}

uint32_t CGigeDevice::readUserPrivateData(uint8_t* buffer, uint32_t length)
{
    return m_userData.read(buffer, length);
}

uint32_t CGigeDevice::writeUserPrivateData(const uint8_t* buffer, uint32_t length)
{
    return m_userData.write(buffer, length);
}

bool CGigeDevice::openMessageChannel(uint16_t channel)
{
    if (!isConnected(true)) {
        QX_LOG_ERROR("device is disconnected, open message channel(%u) fail!", channel);
        return false;
    }
    if (!m_hasMessageChannel)
        return QX_FAIL(TLError::NoMessageChannel, "Device can not support message channel");
    return m_messageChannel.open();
}

bool CGigeDevice::closeMessageChannel(uint16_t channel)
{
    return m_messageChannel.close(channel);
}

bool CGigeDevice::openStreamChannel(const TLStreamPtr& stream, uint16_t channel)
{
    return m_streamChannel.open(stream, channel);
}

bool CGigeDevice::closeStreamChannel(const TLStreamPtr& stream)
{
    m_streamChannel.close(stream);
    return true;
}

int CGigeDevice::setTransmissionType(const _STRANSMISSION_TYPE& transmission)
{
    if (!isConnected(true)) {
        QX_LOG_ERROR("device is disconnected!");
        return -1;
    }
    return m_streamChannel.setTransmissionType(transmission) ? 0 : -1;
}

bool CGigeDevice::getTransmissionType(_STRANSMISSION_TYPE& transmission)
{
    transmission = m_streamChannel.transmissionType();
    return true;
}

void CGigeDevice::logStreamStatistics() const
{
    const auto stream = m_streamChannel.stream();
    GenICam::StreamStatisticsInfo statistics{};
    if (!stream || !stream->getStatisticsInfo(statistics))
        return;
    const auto& counters = statistics.gige;
    QX_LOG_INFO("GIGE resend info lostPacket=[%u], resendPacket=[%u], resendRequest=[%u], lostFrame=[%u], "
                "SerialNumber=[%s]",
                counters.lostPacket, counters.resendPacket, counters.resendRequest, counters.lostPacketBlock,
                m_host->serialNumber().c_str());
}

} // namespace Korva::KRGenTL
