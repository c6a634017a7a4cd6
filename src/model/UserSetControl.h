/*
 * Declares the user set control of one camera, which its methods look up again at each call.
 */
#pragma once

#include "qxsdk/genicam/Camera.h"
#include "qxsdk/genicam/UserSetControl.h"

namespace Korva::GenICam {

class CUserSetControl final : public IUserSetControl {
public:
    explicit CUserSetControl(const ICameraPtr& camera) : m_camera(camera) {}

    bool restoreDefault() override;
    bool setCurrentUserSet(EConfigSet set) override;
    bool saveUserSet(EConfigSet set) override;
    EConfigSet getCurrentUserSet() override;
    bool isAvailable() override;

private:
    // Weak, so the control does not keep the camera alive.
    const Memory::TWeakPtr<ICamera> m_camera;
};

} // namespace Korva::GenICam
