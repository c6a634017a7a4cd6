#pragma once

#include "qxsdk/core/CameraTypes.h"
#include "qxsdk/export.h"
#include "qxsdk/infra/String.h"
#include "qxsdk/infra/Vector.h"
#include "qxsdk/memory/SharedPtr.h"

#include <cstdint>

namespace Korva::GenICam {

class CInternalCamera;
class CTLDeviceWrap;

/// What the transport reports of a camera, read afresh at each call, from any thread. It does not keep the camera
/// alive: once that is gone, every getter answers false and leaves its output alone. For a value that the transport
/// does not report, a getter answers false with last error 2, and empties a text.
class QX_API CInternalCameraInfo {
public:
    explicit CInternalCameraInfo(const Memory::TSharedPtr<CInternalCamera>& camera);
    CInternalCameraInfo(const CInternalCameraInfo&) = delete;
    CInternalCameraInfo& operator=(const CInternalCameraInfo&) = delete;

    bool getManufactureInfo(Infra::CString& value) const;
    bool getModelName(Infra::CString& value) const;
    bool getSerialNum(Infra::CString& value) const;
    bool getVenderName(Infra::CString& value) const;
    bool getVersion(Infra::CString& value) const;

protected:
    ~CInternalCameraInfo();

    Memory::TWeakPtr<CTLDeviceWrap> m_device;
};

class QX_API CInternalCLCameraInfo : public CInternalCameraInfo {
public:
    using CInternalCameraInfo::CInternalCameraInfo;

    bool getDeviceId(Infra::CString& value) const;
    bool getPortId(Infra::CString& value) const;
};

class QX_API CInternalCXPCameraInfo : public CInternalCameraInfo {
public:
    using CInternalCameraInfo::CInternalCameraInfo;

    bool getDeviceId(Infra::CString& value) const;
    bool getPortId(Infra::CString& value) const;
};

class QX_API CInternalGenTLCameraInfo : public CInternalCameraInfo {
public:
    using CInternalCameraInfo::CInternalCameraInfo;

    bool getDeviceID(Infra::CString& value) const;
    bool getDisplayName(Infra::CString& value) const;
    bool getTLType(Infra::CString& value) const;
    bool getAccessStatus(int32_t& value) const;
};

class QX_API CInternalGigECameraInfo : public CInternalCameraInfo {
public:
    using CInternalCameraInfo::CInternalCameraInfo;

    bool getGateway(Infra::CString& value) const;
    bool getIpAddress(Infra::CString& value) const;
    bool getIpconfig(Infra::CString& value) const;
    bool getMacAddress(Infra::CString& value) const;
    bool getProtocolVersion(Infra::CString& value) const;
    bool getSubnetMask(Infra::CString& value) const;
    bool getExtendDeviceType(uint32_t& value) const;

    /// The ways of getting an address that are switched on, and that the camera supports: three bits each.
    bool getIpConfigCurrent(uint32_t& value) const;
    bool getIpConfigOptions(uint32_t& value) const;

    using ECameraAccessPermission = CameraTypes::ECameraAccessPermission;

    /// Asks the camera what access is held on it.
    bool getAccessPermission(ECameraAccessPermission& value) const;

    /// Always false: GigE Vision does not use GenCP.
    bool getGenCPVersion(Infra::CString& value) const;
};

class QX_API CInternalUsbCameraInfo : public CInternalCameraInfo {
public:
    using CInternalCameraInfo::CInternalCameraInfo;

    bool getConfigurationValid(Infra::CString& value) const;
    bool getDeviceGuid(Infra::CString& value) const;
    bool getDriverValid(Infra::CString& value) const;
    bool getFamilyName(Infra::CString& value) const;
    bool getGenCPVersion(Infra::CString& value) const;
    bool getGuid(Infra::CString& value) const;
    bool getMaxPower(Infra::CString& value) const;
    bool getPortId(Infra::CString& value) const;
    bool getProtocolVersion(Infra::CString& value) const;
    bool getSpeedType(Infra::CString& value) const;
    bool getU3VSerialNumber(Infra::CString& value) const;
    bool getUsbPortId(Infra::CString& value) const;
    bool getUserDefinedName(Infra::CString& value) const;
    bool isLowSpeedSupported(bool& value) const;
    bool isFullSpeedSupported(bool& value) const;
    bool isHighSpeedSupported(bool& value) const;
    bool isSuperSpeedSupported(bool& value) const;

    /// Appends "Low", "Full", "High" and "Super", with an empty text in place of each speed that is not supported.
    bool getSpeedSupportType(Infra::TVector<Infra::CString>& speeds) const;
};

class QX_API CInternalPCIeCameraInfo : public CInternalCameraInfo {
public:
    using CInternalCameraInfo::CInternalCameraInfo;
};

} // namespace Korva::GenICam
