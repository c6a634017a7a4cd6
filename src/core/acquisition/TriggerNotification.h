#pragma once

#include "core/acquisition/Features.h"

namespace Korva::GenICam {

/// Has a camera with a hardware trigger send the event "FrameTrigger" for the length of a grab. Failures are only
/// logged. The camera's selectors are moved on the way, and put back.
class CTriggerNotification {
public:
    /// Switches the event on if any trigger is on and comes from hardware.
    void checkTriggerEventSetting(const CameraPtr& camera);
    /// Puts back the setting that was found.
    void recoverTriggerEventNotifySetting(const CameraPtr& camera);

private:
    void openTriggerEventNotifySetting(const CameraPtr& camera);

    std::optional<std::string> m_savedEventNotify;
};

} // namespace Korva::GenICam
