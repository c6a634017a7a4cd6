#pragma once

#include "api/common/Call.h"
#include "qxsdk/genicam/Camera.h"

// The bodies of the exports that move files between a camera and the host. They answer IQX_OK, or `failure` when the
// camera refuses.

namespace Korva::GenICam {

int downLoadGenICamXML(const CCall& call, ICamera& camera, const char* path, int failure);
int saveDeviceCfg(const CCall& call, ICamera& camera, const char* path, int failure);

/// Both fill the list, also when they fail, and log the end line. The second passes over the persistent IP address,
/// mask and gateway.
int loadDeviceCfg(const CCall& call, ICamera& camera, const char* path, IQX_ErrorList& errors, int failure);
int loadDeviceCfgEx(const CCall& call, ICamera& camera, const char* path, IQX_ErrorList& errors, int failure);

} // namespace Korva::GenICam
