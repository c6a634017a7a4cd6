#pragma once

#include "qxsdk/genicam/Camera.h"

namespace Korva::GenICam {

/// What a CameraLink camera on a serial port reports of itself. The camera need not be open. Any thread may call it.
///
/// A getter answers null when the camera is gone or does not report the value. A text has at most 255 characters and
/// belongs to the view; the next call of the same getter overwrites it.
class QX_API ICLCamera {
protected:
    virtual ~ICLCamera() = default;

public:
    /// The view of a camera, which is the same object until the next CameraLink discovery. Empty for a camera of
    /// another technology, and for one that is gone.
    static Memory::TSharedPtr<ICLCamera> getInstance(const ICameraPtr& camera);

    virtual const char* getVenderName() = 0;
    virtual const char* getModelName() = 0;
    virtual const char* getManufactureInfo() = 0;
    virtual const char* getVersion() = 0;
    virtual const char* getSerialNum() = 0;
};

/// Where a camera behind a CameraLink capture card is attached, in the same way as ICLCamera.
class QX_API ICLCardCamera {
protected:
    virtual ~ICLCardCamera() = default;

public:
    /// The same object until the next discovery of card cameras.
    static Memory::TSharedPtr<ICLCardCamera> getInstance(const ICameraPtr& camera);

    virtual const char* getPortId() = 0;
    virtual const char* getDeviceId() = 0;
};

using ICLCameraPtr = Memory::TSharedPtr<ICLCamera>;
using ICLCardCameraPtr = Memory::TSharedPtr<ICLCardCamera>;

} // namespace Korva::GenICam
