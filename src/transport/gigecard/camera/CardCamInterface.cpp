#include "transport/gigecard/camera/CardCamInterface.h"

#include "log/Log.h"
#include "qxsdk/driver/pcie_gige.h"
#include "transport/gev/GigEProtocol.h"
#include "transport/gev/Gvcp.h"
#include "transport/gigecard/camera/CardCameraLink.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace Korva::KRGenTL {
namespace {

constexpr uint32_t collectionMs = 2000;

/// The texts of a discovery answer that the trace shows, each under the name that its line gives it.
constexpr std::pair<const char*, const char*> tracedTexts[] = {
    {"MAC", InfoKey::Mac},
    {"ManufactureName", InfoKey::Vendor},
    {"ModelName", InfoKey::Model},
    {"ManufactuerSpecificInfo", InfoKey::ManufactureInfo},
    {"DeviceVersion", InfoKey::Version},
    {"SerialNumber", InfoKey::SerialNumber},
    {"UserDefinedName", InfoKey::UserDefinedName},
};

/// A handle of the card for one step of the discovery. A step that has failed already leaves its close to the
/// destructor, which says nothing of it; one that succeeds closes it itself, and fails with a close that fails.
struct CardHandle {
    PCIE_GIGE_HANDLE handle = 0;
    ~CardHandle()
    {
        if (handle != 0)
            PCIE_GIGE_closeDevice(handle);
    }
    bool close(const DUzEre::CallSite& site)
    {
        if (const int32_t result = PCIE_GIGE_closeDevice(std::exchange(handle, 0)); result != PCIE_GIGE_OK) {
            QX_LOG_AT(site, DUzEre::priorityError, "PCIE_GIGE_closeDevice failed! ret:%d", result);
            return false;
        }
        return true;
    }
};

// The steps of the discovery write their lines as the discovery's own, at the place where it takes each step.

std::optional<SGigECardDeviceInfo> cardInfo(const std::string& devicePath, const DUzEre::CallSite& site)
{
    const SGigECardOpenParam param = cardOpenParam(PCIE_GIGE_OPEN_CARD_INFO, devicePath, 0);
    CardHandle card;
    if (const int32_t result = PCIE_GIGE_openDevice(&param, &card.handle); result != PCIE_GIGE_OK) {
        QX_LOG_AT(site, DUzEre::priorityError, "PCIE_GIGE_openDevice failed. ret:%d", result);
        return std::nullopt;
    }
    SGigECardDeviceInfo info{};
    if (const int32_t result = PCIE_GIGE_getDeviceInfo(card.handle, &info); result != PCIE_GIGE_OK) {
        QX_LOG_AT(site, DUzEre::priorityError, "PCIE_GIGE_getDeviceInfo failed! ret:%d", result);
        return std::nullopt;
    }
    QX_LOG_AT(site, DUzEre::priorityInfo, "get capture card info. boardMode:%d maxNegoPacketSize:%d", info.portCount,
              info.maxPacketSize);
    if (!card.close(site))
        return std::nullopt;
    return info;
}

/// Adds the cameras that answer on one port to `devices`, each once. False when the port cannot be asked, an answer
/// reports an error or the port's handle does not close; the cameras added before stay.
bool discoverPort(const std::string& devicePath, uint16_t port, uint32_t maxPacketSize, uint16_t discoveryRequestId,
                  std::vector<CTLInfo>& devices, const DUzEre::CallSite& site)
{
    const SGigECardOpenParam param = cardOpenParam(PCIE_GIGE_OPEN_DISCOVERY, devicePath, port);
    CardHandle card;
    if (const int32_t result = PCIE_GIGE_openDevice(&param, &card.handle); result != PCIE_GIGE_OK) {
        QX_LOG_AT(site, DUzEre::priorityError, "PCIE_GIGE_openDevice failed. ret:%d", result);
        return false;
    }
    auto list = std::make_unique<SGigECardCameraList>();
    ByteWriter command;
    Gvcp::encodeDiscovery(command, discoveryRequestId, {});
    std::memcpy(list->discoveryCommand, command.view().data(),
                std::min(command.view().size(), sizeof list->discoveryCommand));
    list->collectMs = collectionMs;
    if (const int32_t result = PCIE_GIGE_enumCameras(card.handle, list.get()); result != PCIE_GIGE_OK) {
        QX_LOG_AT(site, DUzEre::priorityError, "PCIE_GIGE_enumCameras failed. ret:%d", result);
        return false;
    }
    QX_LOG_AT(site, DUzEre::priorityInfo,
              "enum card Port:[%d] camera finished, cameralist num:%d, discovery timeout:[%d]ms", port, list->count,
              collectionMs);

    for (uint32_t slot = 0; slot < list->count; ++slot) {
        const std::optional<Gvcp::Acknowledge> answer = Gvcp::parseAcknowledge(ByteReader(list->answers[slot]));
        if (!answer || !answer->answers(Gvcp::Command::discovery, discoveryRequestId))
            continue;
        if (answer->status != Gvcp::Status::success) {
            QX_LOG_AT(site, DUzEre::priorityError, "Discovery Ack Fail: [%0x]", static_cast<unsigned>(answer->status));
            return false;
        }
        const std::optional<CTLInfo> device = Gvcp::parseDeviceInfo(ByteReader(answer->payload));
        if (!device)
            continue;
        for (const auto& [name, key] : tracedTexts) {
            const std::string* text = device->find(key);
            QX_LOG_AT(site, DUzEre::priorityTrace, "cTmp%s:%s", name, text ? text->c_str() : "");
        }
        CTLInfo record{{"Port ID", std::to_string(port)},
                       {"Port_STR", "Port" + std::to_string(port)},
                       {"Negotiate Packet Size", std::to_string(maxPacketSize)},
                       {"Device ID", devicePath}};
        for (const auto& [name, value] : device->entries())
            record.addMeta(name, value);
        record.addMeta(InfoKey::IpConfiguration, IpConfigurationText::Valid);
        if (std::ranges::find(devices, record) == devices.end())
            devices.push_back(std::move(record));
    }
    return card.close(site);
}

} // namespace

bool discoveryDevice(const std::string& devicePath, std::vector<CTLInfo>& devices)
{
    const std::optional<SGigECardDeviceInfo> card = cardInfo(devicePath, DUzEre::CallSite());
    if (!card)
        return false;
    // Each discovery counts its request ids afresh, as a control channel of its own would.
    uint16_t requestId = CGigEProtocol::FirstRequestId;
    for (uint16_t port = 0; port < card->portCount; ++port) {
        if (!discoverPort(devicePath, port, card->maxPacketSize, requestId++, devices, DUzEre::CallSite()))
            return false;
    }
    return true;
}

bool CGigECardCamInterface::discoveryDeviceList()
{
    const CTLInfo info = key();
    const std::string devicePath = info.value("Device ID");
    QX_LOG_INFO("begin. deviceID:[%s].", devicePath.c_str());
    const std::string* pcie = info.find("PcieInfo");

    std::vector<CTLInfo> devices;
    if (!discoveryDevice(devicePath, devices))
        QX_LOG_WARN("discovery device failed.");
    for (CTLInfo& device : devices)
        device.addMeta("PcieInfo", pcie ? *pcie : std::string());
    if (devices.empty())
        QX_LOG_INFO("no camera found at device ID [%s].", devicePath.c_str());
    QX_LOG_INFO("end. discovery camera list num[%zu]", devices.size());

    setDevices(std::move(devices));
    return true;
}

bool CGigECardCamInterface::hasDeviceWithIp(const std::string& address)
{
    std::vector<CTLInfo> devices;
    getDeviceList(devices);
    return std::ranges::any_of(devices, [&](const CTLInfo& device) {
        const std::string* known = device.find(InfoKey::IpAddress);
        return known && *known == address;
    });
}

} // namespace Korva::KRGenTL
