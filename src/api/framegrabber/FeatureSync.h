#pragma once

#include <cstdint>

// What keeps a CameraLink card in step with the camera behind it: the card must expect the image that the camera
// sends. These run for a camera handle opened with IQX_FG_OpenDeviceEx, after the camera has taken the value; each
// answers a result code that its callers only log.

namespace Korva::GenICam {

/// Copies "Width" or "Height", rounded to the card's increment and limits.
int IntFeatureSyncToCard(void* cameraHandle, const char* name, int64_t value);
/// Copies "PixelFormat" or "DeviceTapGeometry", and after the latter, "Binning" or "LineSpellingSelector" the
/// camera's "Height" and "Width".
int StringFeatureSyncToCard(void* cameraHandle, const char* name, const char* symbol);
/// Copies the four features, in the order above, after a configuration was loaded into the camera.
int UserSetLoadSyncToCard(void* cameraHandle);

} // namespace Korva::GenICam
