/*
 * Checks the requested settings against the adapter, sends them to the device by its MAC address,
 * then updates the caller's record and the adapter's lists in that order.
 */
#include "transport/gige/IpConfiguration.h"

#include "transport/common/Failure.h"
#include "transport/gev/ForcedIp.h"

namespace Korva::KRGenTL {
bool forceIpConfiguration(CCommandChannel& command, CGigeInterface& adapter, CTLInfo& device, const char* address,
                          const char* subnetMask, const char* gateway)
{
    const CTLInfo adapterInfo = adapter.key();
    const auto settings =
        checkForcedIp(address, subnetMask, gateway, adapterInfo, parseIp(adapterInfo.value(InfoKey::IpAddress)));
    if (!settings)
        return false;
    // The caller's record alone may be out of date, so the command is skipped just when the
    // adapter's lists show these settings as well.
    if (*settings == ipSettingsOf(device) && adapter.isDeviceIpInUse(*settings))
        return true;

    std::string macText;
    if (!device.getMetaValue(InfoKey::Mac, macText))
        return false;
    const auto mac = parseMac(macText);
    if (!mac)
        return QX_FAIL(TLError::InvalidConfiguration, "device mac address error [%s]", macText.c_str());
    if (!command.forceIpAddress(adapterInfo.value(InfoKey::IpAddress), *mac, *settings))
        return false;

    // The record changes after the command has succeeded, so a failure leaves it as it was. The
    // reachability check below reads the new address from it.
    storeIpSettings(device, *settings);
    const bool reachable = adapter.checkDeviceIPAddr(device);
    device.updateMetaValue(InfoKey::IpConfiguration,
                           reachable ? IpConfigurationText::Valid : IpConfigurationText::Invalid);
    // By now the device has been sent its new address; false here concerns the lists alone.
    if (!adapter.updateDeviceAddress(device))
        return QX_FAIL(TLError::NotFound, "No Device Information in List");
    QX_LOG_INFO("end!");
    return true;
}

} // namespace Korva::KRGenTL
