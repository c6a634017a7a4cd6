#pragma once

#include "qxsdk/core/CameraTypes.h"
#include "qxsdk/export.h"
#include "qxsdk/infra/String.h"
#include "qxsdk/infra/Vector.h"
#include "qxsdk/memory/SharedPtr.h"

#include <cstdint>

namespace Korva::GenICam {

/// One camera that CSystem discovered. Any thread may call it.
///
/// A failure leaves its reason in Infra::getLastError(). The object does not keep the camera: once a later discovery
/// has dropped or replaced that, every call fails with 0x10000002, "camera offline". An open camera is never dropped,
/// and stays open until disConnect() or the end of the process.
///
/// A text has at most 255 characters, and is null once the camera is gone. It belongs to this object; the next call of
/// the same getter overwrites it if the value has changed.
class QX_API ICamera {
protected:
    virtual ~ICamera() = default;

public:
    // The camera's enumerations and records: write `ICamera::accessPermissionControl`.
    using ECameraType = CameraTypes::ECameraType;
    static constexpr ECameraType typeGige = CameraTypes::typeGige;
    static constexpr ECameraType typeU3v = CameraTypes::typeU3v;
    static constexpr ECameraType typeCL = CameraTypes::typeCL;
    static constexpr ECameraType typePCIe = CameraTypes::typePCIe;
    static constexpr ECameraType typeLocal = CameraTypes::typeLocal;
    static constexpr ECameraType typeGenTL = CameraTypes::typeGenTL;
    static constexpr ECameraType typeCLCaptureCard = CameraTypes::typeCLCaptureCard;
    static constexpr ECameraType typeCLCardCamera = CameraTypes::typeCLCardCamera;
    static constexpr ECameraType typeCXPCaptureCard = CameraTypes::typeCXPCaptureCard;
    static constexpr ECameraType typeCXPCamera = CameraTypes::typeCXPCamera;
    static constexpr ECameraType typeGigECaptureCard = CameraTypes::typeGigECaptureCard;
    static constexpr ECameraType typeGigECardCamera = CameraTypes::typeGigECardCamera;
    static constexpr ECameraType typeUndefined = CameraTypes::typeUndefined;
    using ECameraAccessPermission = CameraTypes::ECameraAccessPermission;
    static constexpr ECameraAccessPermission accessPermissionOpen = CameraTypes::accessPermissionOpen;
    static constexpr ECameraAccessPermission accessPermissionExclusive = CameraTypes::accessPermissionExclusive;
    static constexpr ECameraAccessPermission accessPermissionControl = CameraTypes::accessPermissionControl;
    static constexpr ECameraAccessPermission accessPermissionControlWithSwitchover =
        CameraTypes::accessPermissionControlWithSwitchover;
    static constexpr ECameraAccessPermission accessPermissionMonitor = CameraTypes::accessPermissionMonitor;
    static constexpr ECameraAccessPermission accessPermissionUnknown = CameraTypes::accessPermissionUnknown;
    static constexpr ECameraAccessPermission accessPermissionUndefined = CameraTypes::accessPermissionUndefined;
    using ECameraDiscoveryMethod = CameraTypes::ECameraDiscoveryMethod;
    static constexpr ECameraDiscoveryMethod discoveryMethodDefault = CameraTypes::discoveryMethodDefault;
    static constexpr ECameraDiscoveryMethod discoveryMethodPassive = CameraTypes::discoveryMethodPassive;
    using _STRANSMISSION_TYPE = CameraTypes::_STRANSMISSION_TYPE;
    using stCardInterfaceInfo = CameraTypes::stCardInterfaceInfo;
    using SBadPointInfo = CameraTypes::SBadPointInfo;

    /// typeUndefined once the camera is gone.
    virtual ECameraType getType() = 0;
    /// The name that the user gave the camera ("DeviceUserID"); may be empty.
    virtual const char* getName() = 0;
    /// What identifies the camera in every discovery: "<vendor>:<serial number>" for GigE Vision.
    virtual const char* getKey() = 0;

    /// Opens the camera and loads its features. True at once when it is open already; the last error is 0x10000005 when
    /// another host controls it.
    virtual bool connect(ECameraAccessPermission permission = accessPermissionControl) = 0;
    /// Closes the camera and gives up its control.
    virtual bool disConnect() = 0;
    /// Whether the camera is open and has not been lost since.
    virtual bool isConnected() = 0;

    /// The name of the adapter or card on which the camera was found.
    virtual const char* getInterfaceName() = 0;
    /// That interface's technology, as a CSystem::EInterfaceType.
    virtual int getInterfaceType() = 0;

    /// Writes the description file of the last connect to `path`, zipped or not, as the camera serves it.
    virtual bool downLoadGenICamXML(const char* path) = 0;

    /// Read and write the camera's non-volatile memory for the user. They answer the bytes moved: at most `length`, and
    /// 0 on failure.
    virtual uint64_t readUserPrivateData(void* buffer, uint64_t length) = 0;
    virtual uint64_t writeUserPrivateData(const void* buffer, uint64_t length) = 0;

    /// The identity that the camera announced when it was discovered.
    virtual const char* getVendorName() = 0;
    virtual const char* getModelName() = 0;
    virtual const char* getSerialNumber() = 0;
    virtual const char* getDeviceVersion() = 0;

    /// Send and receive on the camera's serial port. They answer the bytes moved: at most `length`, and 0 on failure.
    virtual uint64_t writeUARTData(const void* buffer, uint64_t length) = 0;
    virtual uint64_t readUARTData(void* buffer, uint64_t length) = 0;

    /// The manufacturer's free text about the camera.
    virtual const char* getManufactureInfo() = 0;

    /// Writes the values of the camera's features to a configuration file. 0 on success, else an error code.
    virtual int saveDeviceCfg(const char* path) = 0;
    /// Sets the features from such a file, and appends the names of those that could not be set. 0 on success.
    virtual int loadDeviceCfg(const char* path, Infra::TVector<Infra::CString>& failedFeatures) = 0;

    /// GigE Vision: chooses between a unicast and a multicast stream. 0 on success.
    virtual int setTransmissionType(_STRANSMISSION_TYPE transmission) = 0;
    virtual bool getTransmissionType(_STRANSMISSION_TYPE& transmission) = 0;
    /// GigE Vision: the permission that connect() asked for. It is written only on success.
    virtual bool getInternalAccessPermission(ECameraAccessPermission& permission) = 0;

    /// As loadDeviceCfg(); without `applyPersistentIp` the persistent address, mask and gateway are passed over.
    virtual int loadDeviceCfgEx(const char* path, Infra::TVector<Infra::CString>& failedFeatures,
                                bool applyPersistentIp) = 0;

    /// Store and read a number that stays with the camera; see ECameraDiscoveryMethod.
    virtual void setCameraDiscoveryMethod(ECameraDiscoveryMethod method) = 0;
    virtual bool getCameraDiscoveryMethod(ECameraDiscoveryMethod& method) = 0;
};

using ICameraPtr = Memory::TSharedPtr<ICamera>;

} // namespace Korva::GenICam
