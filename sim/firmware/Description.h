#pragma once

#include "sim/CameraConfig.h"

namespace Sim {

/// The description file as the camera serves it.
struct DescriptionFile {
    std::string name;
    Bytes content;
};

DescriptionFile makeDescriptionFile(const CameraConfig& config);

/// The description as the one file of a zip archive.
Bytes zipDescription(const std::string& xml);

} // namespace Sim
