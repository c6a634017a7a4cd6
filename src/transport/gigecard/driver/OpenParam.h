#pragma once

#include "qxsdk/driver/pcie_gige.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace Korva::KRGenTL {

/// The driver's open record, zero-filled but for what is given.
inline SGigECardOpenParam cardOpenParam(uint16_t kind, const std::string& devicePath, uint16_t port)
{
    SGigECardOpenParam param{};
    param.openKind = kind;
    param.port = port;
    std::memcpy(param.devicePath, devicePath.data(), std::min(devicePath.size(), sizeof param.devicePath - 1));
    return param;
}

} // namespace Korva::KRGenTL
