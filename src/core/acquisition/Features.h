#pragma once

#include "core/camera/InternalCamera.h"
#include "core/parameters/InternalParameterNode.h"

#include <optional>
#include <string>

// Reads of features that a camera need not have. Each is empty when the feature is missing or cannot be read.

namespace Korva::GenICam {

using CameraPtr = Memory::TSharedPtr<CInternalCamera>;

struct EnumSetting {
    uint64_t value;
    std::string symbol;
};

bool hasFeature(const CameraPtr& camera, const char* name);
std::optional<int64_t> readInteger(const CameraPtr& camera, const char* name);
std::optional<uint64_t> readEnumValue(const CameraPtr& camera, const char* name);
std::optional<EnumSetting> readEnum(const CameraPtr& camera, const char* name);
std::optional<std::string> readText(const CameraPtr& camera, const char* name);

inline bool isLineScan(const CameraPtr& camera)
{
    return readText(camera, "DeviceScanType") == "Linescan";
}

} // namespace Korva::GenICam
