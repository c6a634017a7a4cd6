#pragma once

#include "api/common/Call.h"
#include "qxsdk/genicam/Camera.h"

// The bodies of the exports that move files between a camera and the host. They answer a result code.

namespace Korva::GenICam {

int downLoadGenICamXML(const CCall& call, ICamera& camera, const char* path);
int saveDeviceCfg(const CCall& call, ICamera& camera, const char* path);

/// Both fill the list, also when they fail. The second passes over the persistent IP address, mask and gateway.
int loadDeviceCfg(const CCall& call, ICamera& camera, const char* path, IQX_ErrorList& errors);
int loadDeviceCfgEx(const CCall& call, ICamera& camera, const char* path, IQX_ErrorList& errors);

} // namespace Korva::GenICam
