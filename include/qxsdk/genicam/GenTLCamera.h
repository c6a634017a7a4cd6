#pragma once

#include "qxsdk/genicam/Camera.h"

namespace Korva::GenICam {

/// What a GenTL producer told of a camera when it was discovered. The camera need not be open. Any thread may call it.
///
/// A getter answers null (the access status 0) when the camera is gone or its producer gave no such value. A text has
/// at most 255 characters and belongs to the view; the next call of the same getter overwrites it.
class QX_API IGenTLCamera {
protected:
    virtual ~IGenTLCamera() = default;

public:
    /// The view of a camera, which is the same object until the next GenTL discovery. Empty for a camera of another
    /// technology, and for one that is gone.
    static Memory::TSharedPtr<IGenTLCamera> getInstance(const ICameraPtr& camera);

    virtual const char* getVenderName() = 0;
    virtual const char* getModelName() = 0;
    virtual const char* getManufactureInfo() = 0;
    virtual const char* getVersion() = 0;
    virtual const char* getSerialNum() = 0;
    /// The producer's identifier of the device on its interface.
    virtual const char* getDeviceID() = 0;
    /// The transport: "GEV", "U3V", "CL", "CXP" and so on.
    virtual const char* getTLType() = 0;
    virtual const char* getDisplayName() = 0;
    /// The producer's DEVICE_ACCESS_STATUS.
    virtual int32_t getAccessStatus() = 0;
};

using IGenTLCameraPtr = Memory::TSharedPtr<IGenTLCamera>;

} // namespace Korva::GenICam
