#include "transport/gige/GigeInterface.h"

#include "log/Log.h"
#include "platform/Adapters.h"
#include "qxsdk/driver/gige_filter.h"

#include <algorithm>

namespace Korva::KRGenTL {
namespace {

constexpr std::chrono::milliseconds discoveryWait(50);

std::string interfaceName(const CTLInfo& info)
{
    std::string name = "Network Card Interface";
    if (const std::string* mac = info.find(InfoKey::Mac))
        name += " " + *mac;
    if (const std::string* address = info.find(InfoKey::IpAddress))
        name += "[" + *address + "]";
    return name;
}

template <size_t Size>
std::string textOf(const char (&field)[Size])
{
    return ByteReader(field, Size).text(Size);
}

uint32_t addressIn(const CTLInfo& info, const char* name)
{
    return parseIp(info.value(name)).value_or(0);
}

bool isUnicastTarget(const std::string& text)
{
    return isValidIpText(text) && isBelowMulticast(ipTextToHost(text)) && isNotLoopback(ipTextToHost(text));
}

} // namespace

Gvcp::IpSettings ipSettingsOf(const CTLInfo& device)
{
    return {addressIn(device, InfoKey::IpAddress), addressIn(device, InfoKey::SubnetMask),
            addressIn(device, InfoKey::DefaultGateway)};
}

std::optional<CGigeInterface::List> CGigeInterface::Mode::list() const
{
    if (isExtended())
        return extendedList;
    if (number == discoveryUnicast)
        return unicastList;
    return number == discoveryBroadcast ? std::optional(broadcastList) : std::nullopt;
}

std::string CGigeInterface::Mode::target() const
{
    return isExtended() ? textOf(info.extended.unicastIp) : textOf(info.unicastIp);
}

std::vector<Gvcp::DiscoveryRequest> CGigeInterface::Mode::requests() const
{
    if (!isExtended())
        return {{!isUnicast(), std::nullopt}};

    const std::string text = textOf(info.extended.text);
    const bool isTextList = !isUnicast() && info.extended.info == 0 && !text.empty();
    std::vector<Gvcp::DiscoveryRequest> requests;
    for (const std::string& part : isTextList ? splitText(text, ";") : std::vector{text})
        requests.push_back({!isUnicast(), {{info.extended.info, part}}});
    return requests;
}

CGigeInterface::CGigeInterface(const CTLInfo& info)
    : TComponent("GigeVisionInterface"), m_name(interfaceName(info)), m_info(info)
{
    m_protocol.setAnswerTimeout(discoveryWait);
    QX_LOG_INFO("Net adapter description:[%s]", info.value(InfoKey::Description).c_str());
}

bool CGigeInterface::discoveryDeviceList()
{
    const Mode mode = currentMode();
    if (!mode.list() || (mode.isExtended() && mode.info.extended.info == discoveryUndefined)) {
        QX_LOG_ERROR("Undefined Discovery Mode");
        return false;
    }

    const std::lock_guard lock(m_discoveryMutex);
    if (!openLink(mode))
        return false;
    std::vector<CTLInfo> devices = collectDevices(mode);
    m_link.close();

    for (CTLInfo& device : devices)
        completeRecord(device, mode);
    static constexpr const char* modeNames[] = {"Broadcas", "Unicaset", "Extend Broadcas", "Extend Unicast"};
    QX_LOG_TRACE("%s cam count:[%zu]", modeNames[mode.number], devices.size());
    publish(std::move(devices), mode);
    return true;
}

bool CGigeInterface::openLink(const Mode& mode)
{
    if (mode.isUnicast()) {
        if (!isUnicastTarget(mode.target())) {
            QX_LOG_ERROR("invalid ip [%s]", mode.target().c_str());
            return false;
        }
        m_link.setRemoteAddr({ipTextToHost(mode.target()), Gvcp::Port});
    }

    const std::string adapterIp = key().value(InfoKey::IpAddress);
    const bool opened = mode.isUnicast() ? m_link.setLocalAddr(adapterIp) : m_link.setLocalAddrBroadcast(adapterIp);
    if (!opened)
        QX_LOG_ERROR("set local address [%s] error", adapterIp.c_str());
    return opened;
}

std::vector<CTLInfo> CGigeInterface::collectDevices(const Mode& mode)
{
    std::vector<CTLInfo> devices;
    for (const Gvcp::DiscoveryRequest& request : mode.requests()) {
        if (request.extension) {
            QX_LOG_TRACE("Extend %sInfo: [%u] [%s]", request.broadcast ? "" : "Unicast ", request.extension->info,
                         request.extension->text.c_str());
        }
        m_protocol.discoveryDeviceList(request, request.broadcast ? discoveryWait : 2 * discoveryWait, devices);
    }
    return devices;
}

void CGigeInterface::completeRecord(CTLInfo& device, const Mode& mode) const
{
    if (mode.isUnicast()) {
        // Behind a translating router, the address at which the device answered is not the one that it knows.
        const std::string reached = ipHostToText(m_link.remoteAddr().address);
        QX_LOG_TRACE("update ip: [%s] [%s]", device.value(InfoKey::IpAddress).c_str(), reached.c_str());
        device.updateMetaValue(InfoKey::IpAddress, reached);
    }
    const bool reachable = mode.isUnicast() || checkDeviceIPAddr(device);
    device.addMeta(InfoKey::IpConfiguration, reachable ? IpConfigurationText::Valid : IpConfigurationText::Invalid);
    device.addMeta(InfoKey::InterfaceName, m_name);
}

void CGigeInterface::publish(std::vector<CTLInfo> devices, const Mode& mode)
{
    const std::lock_guard lock(m_mutex);
    if (mode.isUnicast()) {
        for (const CTLInfo& device : devices)
            m_macsFoundByUnicast.insert(device.value(InfoKey::Mac));
    }
    m_lists[*mode.list()] = std::move(devices);
}

void CGigeInterface::getDeviceList(std::vector<CTLInfo>& devices)
{
    const std::lock_guard lock(m_mutex);
    if (const auto list = m_mode.list())
        devices = m_lists[*list];
}

bool CGigeInterface::setInformation(const CTLInfo& info)
{
    const std::lock_guard lock(m_mutex);
    m_info = info;
    return true;
}

void CGigeInterface::setDiscoveryMode(uint32_t mode, const SDiscoveryModeInfo& modeInfo)
{
    const std::lock_guard lock(m_mutex);
    m_mode = {mode, modeInfo};
}

CGigeInterface::Mode CGigeInterface::currentMode() const
{
    const std::lock_guard lock(m_mutex);
    return m_mode;
}

CTLInfo CGigeInterface::key() const
{
    const std::lock_guard lock(m_mutex);
    return m_info;
}

bool CGigeInterface::checkDeviceIPAddr(const CTLInfo& device) const
{
    const CTLInfo adapter = key();
    const uint32_t adapterMask = addressIn(adapter, InfoKey::SubnetMask);
    const uint32_t deviceMask = addressIn(device, InfoKey::SubnetMask);
    if (!isValidSubnetMask(adapterMask) || !isValidSubnetMask(deviceMask)) {
        QX_LOG_ERROR("interface NetMask Addr or device NetMask Addr is Invalid");
        return false;
    }
    const uint32_t differingBits = addressIn(adapter, InfoKey::IpAddress) ^ addressIn(device, InfoKey::IpAddress);
    return (differingBits & (adapterMask | deviceMask)) == 0;
}

bool CGigeInterface::isDeviceIpInUse(const Gvcp::IpSettings& settings) const
{
    const std::lock_guard lock(m_mutex);
    return std::ranges::any_of(m_lists, [&](const std::vector<CTLInfo>& list) {
        return std::ranges::find(list, settings, ipSettingsOf) != list.end();
    });
}

bool CGigeInterface::updateDeviceAddress(const CTLInfo& device)
{
    const std::string mac = device.value(InfoKey::Mac);
    const std::lock_guard lock(m_mutex);
    bool known = m_macsFoundByUnicast.contains(mac);
    for (std::vector<CTLInfo>& list : m_lists) {
        for (CTLInfo& entry : list) {
            if (entry.value(InfoKey::Mac) != mac)
                continue;
            known = true;
            for (const char* name :
                 {InfoKey::IpAddress, InfoKey::SubnetMask, InfoKey::DefaultGateway, InfoKey::IpConfiguration})
                entry.updateMetaValue(name, device.value(name));
        }
    }
    return known;
}

bool CGigeInterface::enablePTP(bool on)
{
    if (on)
        return m_ptp.ptpStartup(key());
    m_ptp.ptpShutdown();
    return true;
}

bool CGigeInterface::isGigEDriverInstalled()
{
    const CTLInfo info = key();
    const std::string* text = info.find(InfoKey::Mac);
    if (!text)
        return false;
    // The driver is not asked with the bytes of a part: they would name another adapter, to which the stream would
    // then bind its filter.
    const std::optional<MacAddress> mac = parseMac(*text);
    if (!mac) {
        QX_LOG_ERROR("device mac address error [%s]", text->c_str());
        return false;
    }
    return isDriverInstalled(mac->data());
}

std::optional<uint32_t> CGigeInterface::getMTU() const
{
    // By address, not by MAC: VLANs and bonds share the MAC of an adapter whose MTU may differ.
    const auto adapter = Platform::findAdapter(addressIn(key(), InfoKey::IpAddress));
    return adapter ? std::optional(adapter->mtu) : std::nullopt;
}

} // namespace Korva::KRGenTL
