#pragma once

#include "qxsdk/infra/String.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Korva::KRGenTL {

/// A device's description file, as its stack has read it.
struct DescriptionFile {
    std::vector<uint8_t> content;
    std::string name;

    /// Hands out the bytes, which stay the holder's; without any, sets the last error and gives false.
    bool handOut(uint8_t*& data, uint32_t& length, Infra::CString& fileName);
};

} // namespace Korva::KRGenTL
