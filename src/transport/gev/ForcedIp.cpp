/*
 * Checks the address, mask and gateway meant for a device and stores accepted ones in its record.
 * Texts are first turned into numbers in host order by parseSettings(), and the later checks work
 * on those numbers. Every refusal goes through refuse(), which reports the reason and yields an
 * empty result.
 */
#include "transport/gev/ForcedIp.h"

#include "transport/common/Failure.h"

namespace Korva::KRGenTL {
namespace {

// Returns nullopt_t so that a check can report and leave in a single return statement.
std::nullopt_t refuse(const char* reason, DUzEre::CallSite site = {})
{
    reportFailure(site, DUzEre::priorityWarn, TLError::InvalidConfiguration, "%s", reason);
    return std::nullopt;
}

std::string adapterValue(const CTLInfo& adapter, const char* name, const char* nameInLog)
{
    std::string value;
    if (!adapter.getMetaValue(name, value))
        QX_LOG_ERROR("get interface %s fail.", nameInLog);
    return value;
}

std::optional<Gvcp::IpSettings> parseSettings(std::string_view address, std::string_view subnetMask,
                                              std::string_view gateway)
{
    const auto mask = parseIp(subnetMask);
    // An adapter without a default route may have no text for it.
    const auto router = gateway.empty() ? std::optional(0u) : parseIp(gateway);
    if (!isValidIpText(address) || !mask || !isValidSubnetMask(*mask) || !router)
        return std::nullopt;
    return Gvcp::IpSettings{ipTextToHost(address), *mask, *router};
}

} // namespace

std::optional<Gvcp::IpSettings> checkForcedIp(const char* address, const char* subnetMask, const char* gateway,
                                              const CTLInfo& defaults, std::optional<uint32_t> avoid)
{
    if (!address)
        return refuse("IpAddress or SubnetMask or Gateway is NULL.");
    // True when exactly one of the two is null: mask and gateway must be given together or left
    // out together.
    if (!subnetMask != !gateway)
        return refuse("SubnetMask or Gateway is NULL.");

    // The adapter's values are looked up just when the caller gave no mask, so explicit settings
    // cause no log entries about missing ones.
    const auto settings = subnetMask
                              ? parseSettings(address, subnetMask, gateway)
                              : parseSettings(address, adapterValue(defaults, InfoKey::SubnetMask, "subnet mask"),
                                              adapterValue(defaults, InfoKey::DefaultGateway, "default gateway"));
    if (!settings)
        return refuse("IP address or subnet mask format error.");
    if ((settings->address & ~settings->subnetMask) == 0)
        return refuse("Cannot assign the device IP Address to be the same as its subnet.");
    if (!isBelowMulticast(settings->address))
        return refuse("IP addresses in the 224.*.*.* to 255.*.*.* range cannot be assigned to a device.");
    // An empty avoid equals no address, so without one this check lets everything pass.
    if (settings->address == avoid)
        return refuse("Device IP address should differ from Interface IP address.");
    return settings;
}

void storeIpSettings(CTLInfo& device, const Gvcp::IpSettings& settings)
{
    // The record holds texts, so the numbers are formatted once and serve both the log and the
    // record.
    const std::string address = ipHostToText(settings.address);
    const std::string subnetMask = ipHostToText(settings.subnetMask);
    const std::string gateway = ipHostToText(settings.gateway);
    QX_LOG_INFO("IpAddress = [%s], SubnetMask = [%s], Gateway = [%s]", address.c_str(), subnetMask.c_str(),
                gateway.c_str());
    device.updateMetaValue(InfoKey::IpAddress, address);
    device.updateMetaValue(InfoKey::SubnetMask, subnetMask);
    device.updateMetaValue(InfoKey::DefaultGateway, gateway);
}

} // namespace Korva::KRGenTL
