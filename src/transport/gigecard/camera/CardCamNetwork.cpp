/*
 * Changes the address of a camera behind the capture card, tells the address it has on record,
 * keeps the card's own network values and passes firmware steps to the driver. A forced address
 * goes out through a separate driver handle, opened for that one command and wrapped in a link, so
 * that the common GVCP command code can send it and read its answer. On success the new settings
 * are written to the device's information, from which the other methods here read them. The camera
 * must be disconnected before the command and is connected again after it.
 */
#include "transport/gigecard/camera/CardCamDevice.h"

#include "transport/common/Failure.h"
#include "transport/gev/ForcedIp.h"
#include "transport/gigecard/camera/CardCamInterface.h"

#include <charconv>
#include <cstring>

namespace Korva::KRGenTL {
namespace {

constexpr uint32_t forceIpWaitMs = 1000;

/// FORCEIP through a handle of the force kind: the driver broadcasts the command and gives back what answers it.
class CForceIpLink final : public IGvcpLink {
public:
    // The link borrows the handle: whoever opened it closes it, after the last send through this
    // link.
    explicit CForceIpLink(PCIE_GIGE_HANDLE handle) : m_handle(handle) {}

    // Sends and collects in one step: the driver call fills m_answer before it returns, and
    // receive() hands that answer out afterwards.
    bool send(Bytes datagram) override
    {
        // The command field has a fixed size, so a longer datagram is refused before the copy.
        if (datagram.size() > sizeof m_request.command)
            return false;
        // Cleared each time, so that no bytes of an earlier, longer command stay behind the new
        // one.
        m_request = {};
        m_request.length = sizeof m_request;
        m_request.waitMs = forceIpWaitMs;
        std::memcpy(m_request.command, datagram.data(), datagram.size());
        ByteReader header(datagram);
        // The request id is the last field of the 8-byte GVCP header, in bytes 6 and 7, high byte
        // first; it is read here for the log.
        header.skip(6);
        const uint16_t requestId = header.be16();
        QX_LOG_INFO("request:0x%x", requestId);
        QX_LOG_INFO("inputInfo.inBuffer:0x%x inLength:0x%x",
                    static_cast<unsigned>(reinterpret_cast<uintptr_t>(&m_request)), m_request.length);
        const auto size = static_cast<uint32_t>(m_answer.size());
        m_answered = PCIE_GIGE_froceCameraIp(m_handle, &m_request, m_answer.data(), &size) == PCIE_GIGE_OK;
        if (m_answered)
            QX_LOG_INFO("PCIE_GIGE_froceCameraIp success. iReqID:0x%x", requestId);
        // True even when the driver call failed: the caller learns of that from receive(), which
        // then has nothing to give.
        return true;
    }

    std::optional<Bytes> receive(MutableBytes buffer, std::chrono::microseconds) override
    {
        // The exchange lets each answer be read once; a second call without a new send() returns
        // nothing. The timeout is not used, because the waiting took place in send().
        if (!std::exchange(m_answered, false))
            return std::nullopt;
        // Bytes 4 and 5 hold the payload length, high byte first, and the header adds 8. A length
        // of 0 gives 8 bytes; 0x01 0x00 claims 264 and is cut to the 64 that m_answer holds, or to
        // a smaller buffer.
        const size_t size = std::min({buffer.size(), m_answer.size(), 8 + (size_t{m_answer[4]} << 8 | m_answer[5])});
        std::copy_n(m_answer.begin(), size, buffer.begin());
        return Bytes(buffer.first(size));
    }

private:
    const PCIE_GIGE_HANDLE m_handle;
    SGigECardForceIpRequest m_request{};
    std::array<uint8_t, 64> m_answer{};
    bool m_answered = false;
};

Gvcp::IpSettings currentSettings(const CTLInfo& info)
{
    return {ipTextToHost(info.value(InfoKey::IpAddress)), ipTextToHost(info.value(InfoKey::SubnetMask)),
            ipTextToHost(info.value(InfoKey::DefaultGateway))};
}

} // namespace

bool CGigECardCamDevice::forceIpAddress(const char* ipAddress, const char* subnetMask, const char* gateway)
{
    const auto printable = [](const char* text) { return text ? text : "(null)"; };
    QX_LOG_INFO("begin! ip:[%s], subnetmask:[%s], gateway:[%s]", printable(ipAddress), printable(subnetMask),
                printable(gateway));
    disConnect();
    // Another thread may have connected it again meanwhile; the address of a camera in use is not changed.
    if (isConnected(true)) {
        QX_LOG_ERROR("camera is conected.");
        return false;
    }

    CTLInfo info = information();
    // The camera's own mask and gateway stand in for the two that are not given.
    const std::string* ownMask = info.find(InfoKey::SubnetMask);
    const std::string* ownGateway = info.find(InfoKey::DefaultGateway);
    if (ipAddress && !subnetMask && !gateway && ownMask && ownGateway)
        QX_LOG_INFO("SubnetMask:%s interfaceGateway:%s", ownMask->c_str(), ownGateway->c_str());
    // All checks of the three texts come before a handle is opened, so refused settings never
    // reach the network.
    const auto settings = checkForcedIp(ipAddress, subnetMask, gateway, info, cardNetwork().cardIp);
    if (!settings)
        return false;
    // All three are compared: a new mask or gateway alone is sent as well.
    auto* port = dynamic_cast<CGigECardCamInterface*>(m_parent.get());
    // Nothing is sent when the settings are those on record and the card's last discovery saw the
    // camera at that address. If the parent is not a card interface, the cast gives null and the
    // command is sent.
    if (*settings == currentSettings(info) && port && port->hasDeviceWithIp(info.value(InfoKey::IpAddress)))
        return true;

    if (!info.find(InfoKey::Mac)) {
        QX_LOG_ERROR("get camera mac failed.");
        return false;
    }
    // The command picks its camera by MAC, so without a readable one it cannot be addressed.
    const std::optional<MacAddress> mac = parseMac(info.value(InfoKey::Mac));
    if (!mac)
        return QX_FAIL(TLError::InvalidConfiguration, "device mac address error [%s]",
                       info.value(InfoKey::Mac).c_str());
    const std::string& portText = info.value("Port ID");
    uint16_t portNumber = 0;
    // Reads back the number that the discovery wrote as text: "2" becomes port 2.
    std::from_chars(portText.data(), portText.data() + portText.size(), portNumber);
    SGigECardOpenParam param = cardOpenParam(PCIE_GIGE_OPEN_FORCE_IP, info.value("Device ID"), portNumber);
    // This is the address the camera has now; the new one travels inside the command.
    param.cameraAddress = ipTextToHost(info.value(InfoKey::IpAddress));
    param.cameraPort = Gvcp::Port;
    std::ranges::copy(*mac, param.cameraMac);
    QX_LOG_INFO("sMac:%s. sPort:%s sIPValue:%s", info.value(InfoKey::Mac).c_str(), portText.c_str(),
                info.value(InfoKey::IpAddress).c_str());
    PCIE_GIGE_HANDLE handle = 0;
    if (const int32_t result = PCIE_GIGE_openDevice(&param, &handle); result != PCIE_GIGE_OK) {
        QX_LOG_ERROR("PCIE_GIGE_openDevice failed! ret:%d", result);
        return false;
    }

    CForceIpLink broadcast(handle);
    const bool forced = m_command.forceIpAddress(broadcast, *mac, *settings);
    if (forced) {
        // Changed in the local copy first and then published whole, so other threads do not see a
        // half-updated record.
        storeIpSettings(info, *settings);
        setInformation(info);
    } else {
        QX_LOG_ERROR("forceIpAddress failed. connect dev");
    }
    if (const int32_t result = PCIE_GIGE_closeDevice(handle); result != PCIE_GIGE_OK) {
        QX_LOG_ERROR("PCIE_GIGE_closeDevice failed! ret:%d", result);
        return false;
    }
    // Connects again after a refused command too; the result of the method is still that of the
    // command.
    connect(accessPermissionControl);
    QX_LOG_INFO("end!");
    return forced;
}

// Answers from the stored information without asking the camera, so it shows what the last
// discovery or forced address left there.
bool CGigECardCamDevice::getDeviceNetInfo(uint32_t& ipAddress, uint32_t& subnetMask, uint32_t& gateway)
{
    const CTLInfo info = information();
    const Gvcp::IpSettings settings = currentSettings(info);
    ipAddress = settings.address;
    subnetMask = settings.subnetMask;
    gateway = settings.gateway;
    QX_LOG_INFO("camera ipAddress:%s gateway:%s subNetMask:%s", info.value(InfoKey::IpAddress).c_str(),
                info.value(InfoKey::DefaultGateway).c_str(), info.value(InfoKey::SubnetMask).c_str());
    return true;
}

bool CGigECardCamDevice::syncCaptureCardNetInfo(uint32_t&, uint32_t& cardIp, uint32_t& gvcpPort, uint32_t& gvspPort)
{
    const std::lock_guard lock(m_mutex);
    // The ports arrive as 32-bit values and are kept as 16-bit ones, the width of a UDP port.
    m_card = {cardIp, static_cast<uint16_t>(gvcpPort), static_cast<uint16_t>(gvspPort)};
    return true;
}

bool CGigECardCamDevice::upgradeCamFirmware(uint64_t address, uint8_t* data, uint32_t& length, uint32_t waitMs)
{
    const std::string cameraIp = information().value(InfoKey::IpAddress);
    if (cameraIp.empty())
        QX_LOG_WARN("ip is empty.");
    // The step's answer comes back on the control link: no other command may be waiting for its own there.
    return m_command.exclusively([&] {
        // A step with a nonzero address names the target anew; a step with address 0 goes on with
        // the one set before.
        if (address != 0) {
            const CardNetwork card = cardNetwork();
            m_firmware.setTarget(card.cardIp, card.gvcpPort, ipTextToHost(cameraIp));
        }
        return m_firmware.step(m_link.handle(), address, data, length, waitMs);
    });
}

} // namespace Korva::KRGenTL
