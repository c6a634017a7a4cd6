#pragma once

#include "qxsdk/genicam/Camera.h"

namespace Korva::GenICam {

/// What only a USB3 Vision camera can tell. The camera need not be open. Any thread may call it.
///
/// A getter answers null or false when the camera is gone or does not report the value. A text has at most 255
/// characters and belongs to the view; the next call of the same getter overwrites it if the value has changed.
class QX_API IUsbCamera {
protected:
    virtual ~IUsbCamera() = default;

public:
    /// The view of a camera, which is the same object until the next USB3 Vision discovery. Empty for a camera of
    /// another technology, and for one that is gone.
    static Memory::TSharedPtr<IUsbCamera> getInstance(const ICameraPtr& camera);

    /// Whether the camera's USB descriptors are usable, as a text.
    virtual const char* getConfigurationValid() = 0;
    /// The camera's versions of the two protocols.
    virtual const char* getGenCPVersion() = 0;
    virtual const char* getU3VVersion() = 0;
    /// The identity in the camera's USB3 Vision descriptor.
    virtual const char* getDeviceGUID() = 0;
    virtual const char* getFamilyName() = 0;
    virtual const char* getU3VSerialNumber() = 0;

    /// The bus speeds at which the camera can work.
    virtual bool isLowSpeedSupported() = 0;
    virtual bool isFullSpeedSupported() = 0;
    virtual bool isHighSpeedSupported() = 0;
    virtual bool isSuperSpeedSupported() = 0;
    /// The speed at which it is connected.
    virtual const char* getSpeed() = 0;

    /// The most that it draws from the bus.
    virtual const char* getMaxPower() = 0;
    /// Whether the driver that opens it is present.
    virtual bool isDriverInstalled() = 0;
    /// The port into which it is plugged.
    virtual const char* getUsbPortId() = 0;
};

using IUsbCameraPtr = Memory::TSharedPtr<IUsbCamera>;

} // namespace Korva::GenICam
