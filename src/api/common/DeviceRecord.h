#pragma once

#include "qxsdk/genicam/Camera.h"
#include "qxsdk/iqx_types.h"

namespace Korva::GenICam {

/// Describes the camera in a record that the caller has cleared. What cannot be told stays zero.
void getDevicesInfo(const ICameraPtr& camera, IQX_DeviceInfo& info);

} // namespace Korva::GenICam
