/*
 * Builds the text key of a camera from its vendor, serial number and technology.
 */
#include "core/registry/CameraKey.h"

#include "core/registry/Technology.h"
#include "log/Log.h"

namespace Korva::GenICam {

using namespace KRGenTL;

std::string composeCameraKey(const CTLInfo& device, uint32_t technologyNumber)
{
    const Technology& row = technology(technologyNumber);
    std::string key = row.keyPrefix + device.value(InfoKey::Vendor) + ":" + device.value(InfoKey::SerialNumber);
    // With prefix P, vendor V and serial number S the key is PV:S; a suffix entry holding X makes
    // it PV:S:X.
    if (row.keySuffixEntry)
        key += ":" + device.value(row.keySuffixEntry);
    return key;
}

// Checks that both entries exist before composing, and answers an empty key if either is missing.
std::string generateKey(const CTLInfo& device, uint32_t technologyNumber)
{
    std::string value;
    if (!device.getMetaValue(InfoKey::Vendor, value)) {
        QX_LOG_ERROR("Get vendor info failed!");
        return {};
    }
    if (!device.getMetaValue(InfoKey::SerialNumber, value)) {
        QX_LOG_ERROR("Get serial num failed!");
        return {};
    }
    return composeCameraKey(device, technologyNumber);
}

} // namespace Korva::GenICam
