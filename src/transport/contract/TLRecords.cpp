/*
 * Turns an access permission number into its enumerator's name, as static text that the caller
 * must not free.
 */
#include "transport/contract/TLRecords.h"

namespace Korva::KRGenTL {

const char* getAccessPermissionName(uint32_t permission)
{
    switch (permission) {
    case accessPermissionOpen: return "accessPermissionOpen";
    case accessPermissionExclusive: return "accessPermissionExclusive";
    case accessPermissionControl: return "accessPermissionControl";
    case accessPermissionControlWithSwitchover: return "accessPermissionControlWithSwitchover";
    case accessPermissionMonitor: return "accessPermissionMonitor";
    case accessPermissionUnknown: return "accessPermissionUnknown";
    case accessPermissionUndefined: return "accessPermissionUndefined";
    // Reached by numbers without an enumerator, such as 5 or 253; 254 gives
    // accessPermissionUnknown instead.
    default: return "Unknown";
    }
}

} // namespace Korva::KRGenTL
