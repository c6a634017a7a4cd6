#pragma once

#include "qxsdk/genicam/Camera.h"

namespace Korva::GenICam {

/// The host controller to which a USB3 Vision camera is attached. Any thread may call it.
///
/// A getter answers null for a value that is not known; once a discovery has dropped the controller, with the last
/// error 0x1000000B. A text has at most 255 characters and belongs to the view; the next call of the same getter
/// overwrites it if the value has changed.
class QX_API IUsbInterface {
protected:
    virtual ~IUsbInterface() = default;

public:
    /// The view for a camera, which is the same object until the next USB3 Vision discovery. Empty for a camera of
    /// another technology, and for one that is gone.
    static Memory::TSharedPtr<IUsbInterface> getInstance(const ICameraPtr& camera);

    /// What the system calls the controller.
    virtual const char* getDescription() = 0;
    /// Its PCI identity.
    virtual const char* getVendorID() = 0;
    virtual const char* getDeviceID() = 0;
    virtual const char* getSubsystemID() = 0;
    virtual const char* getRevision() = 0;
    /// Its bus speed.
    virtual const char* getSpeed() = 0;
};

using IUsbInterfacePtr = Memory::TSharedPtr<IUsbInterface>;

} // namespace Korva::GenICam
