#pragma once

#include "qxsdk/genicam/Camera.h"

namespace Korva::GenICam {

/// The interface of a GenTL producer on which a camera was found, such as one port of a frame grabber. Any thread may
/// call it.
///
/// A text getter answers null for a value that is not known; once a discovery has dropped the interface, with the last
/// error 0x1000000B. A text has at most 255 characters and belongs to the view; the next call of the same getter
/// overwrites it.
class QX_API IGenTLInterface {
protected:
    virtual ~IGenTLInterface() = default;

public:
    /// The view for a camera, which is the same object until the next GenTL discovery. Empty for a camera of another
    /// technology, and for one that is gone.
    static Memory::TSharedPtr<IGenTLInterface> getInstance(const ICameraPtr& camera);

    /// The producer's vendor, as getVendorName().
    virtual const char* getDescription() = 0;
    virtual const char* getVendorName() = 0;
    virtual const char* getInterfaceID() = 0;

    /// Features of the interface module, reached through the camera's stream, which is opened for it when the camera
    /// is open: "CxpPoCxpCurrent" and "CxpPoCxpVoltage" (floating point, read only), "CxpPoCxpHostConnectionSelector"
    /// (read and written), "CxpPoCxpTurnOff" and "CxpPoCxpAuto" (commands: any written value executes them). False for
    /// any other name, and when the camera is not open.
    virtual bool getDoubleFeatureValue(const char* pFeatureName, double& value) = 0;
    virtual bool setDoubleFeatureValue(const char* pFeatureName, double value) = 0;
    virtual bool getIntFeatureValue(const char* pFeatureName, uint32_t& value) = 0;
    virtual bool setIntFeatureValue(const char* pFeatureName, uint32_t value) = 0;
};

using IGenTLInterfacePtr = Memory::TSharedPtr<IGenTLInterface>;

} // namespace Korva::GenICam
