#pragma once

#include "sim/CameraConfig.h"

#include <cstdint>
#include <string>
#include <vector>

// Features that live in the description alone, for cameras of kinds that the simulator does not have.

inline std::string integerNode(const std::string& name, int64_t value)
{
    return "<Integer Name=\"" + name + "\"><Value>" + std::to_string(value) + "</Value></Integer>";
}

/// The entries have the values `first`, `first` + 1 and so on.
inline std::string enumNode(const std::string& name, const std::vector<std::string>& symbols, int64_t value,
                            int64_t first = 0)
{
    std::string xml = "<Enumeration Name=\"" + name + "\">";
    for (const std::string& symbol : symbols)
        xml += "<EnumEntry Name=\"" + symbol + "\"><Value>" + std::to_string(first++) + "</Value></EnumEntry>";
    return xml + "<Value>" + std::to_string(value) + "</Value></Enumeration>";
}

/// A camera that has these nodes and no others.
inline Sim::CameraConfig describedBy(const std::string& nodes)
{
    const std::string minimal = Sim::minimalDescription();
    const std::string opening = minimal.substr(0, minimal.find('>', minimal.find("<RegisterDescription")) + 1);
    return {.description =
                opening + "<Category Name=\"Root\"/><Port Name=\"Device\"/>" + nodes + "</RegisterDescription>"};
}
