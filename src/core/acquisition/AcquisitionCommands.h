#pragma once

#include "core/acquisition/Features.h"

#include <memory>
#include <vector>

// What a grab tells the device. With a capture card, two devices take part: the card and the camera behind it.

namespace Korva::GenICam {

/// Empty when the card has no camera, or the registry does not know it.
CameraPtr cameraBehindCard(const CameraPtr& card);
CameraPtr cardInFrontOf(const CameraPtr& camera);

/// Whether a grab sends "AcquisitionStart" and "AcquisitionStop", or only listens to a camera that another starts.
bool controlsAcquisition(const CameraPtr& camera);

/// Executes a command; a card that streams for a camera has it executed by that camera.
bool excuteCommandToCamera(const CameraPtr& camera, const char* command);

/// Writes "TLParamsLocked" on each device that takes part, and answers for the last.
bool setStreamParamsLocked(const CameraPtr& camera, bool locked);

/// While the result lives, each device that takes part in a grab on `camera` refuses a new geometry, where its
/// frames may take the camera's (CInternalCamera::Impl::holdGeometry); empty where they tell their own.
std::vector<std::shared_ptr<void>> holdGeometry(const CameraPtr& camera);

} // namespace Korva::GenICam
