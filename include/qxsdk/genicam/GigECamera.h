#pragma once

#include "qxsdk/genicam/Camera.h"

#include <cstdint>

namespace Korva::GenICam {

/// What only a GigE Vision camera, a GigE capture card or a camera behind one can tell and do. The camera need not be
/// open. Any thread may call it.
///
/// The getters answer what the camera announced when it was discovered, and an empty text or 0 when they cannot tell.
class QX_API IGigECamera {
protected:
    virtual ~IGigECamera() = default;

public:
    using ECameraAccessPermission = ICamera::ECameraAccessPermission;

    /// The view of a camera, which is the same object until the next GigE Vision discovery. Empty for a camera of
    /// another technology, and for one that is gone.
    static Memory::TSharedPtr<IGigECamera> getInstance(const ICameraPtr& camera);

    /// Dotted texts, such as "192.168.1.100".
    virtual Infra::CString getIpAddress() = 0;
    virtual Infra::CString getSubnetMask() = 0;
    virtual Infra::CString getGateway() = 0;
    /// Six bytes in lower-case hexadecimal, with colons.
    virtual Infra::CString getMacAddress() = 0;

    /// Has a closed camera take these dotted addresses until it restarts. It may be on a foreign subnet. A camera
    /// behind a GigE card may be open too: it is closed for the force and opened again after it, on the new address,
    /// with the access that it had; a camera that grabs is refused (last error 0x10000009), and goes on grabbing.
    virtual bool forceIpAddress(const char* ipAddress, const char* subnetMask, const char* gateway) = 0;
    /// Asks the camera what access is held on it; accessPermissionUnknown when it does not tell.
    virtual ECameraAccessPermission getAccessPermission() = 0;

    /// The camera's version of GigE Vision: "<major>.<minor>".
    virtual Infra::CString getProtocolVersion() = 0;
    /// "Valid", or "Invalid On This Interface" when the camera is not on its adapter's subnet.
    virtual Infra::CString getIPConfiguration() = 0;

    /// How long a command waits for the camera's answer.
    virtual bool setAnswerTimeout(uint16_t milliseconds) = 0;

    /// The ways of getting an address that the camera supports, and that are switched on: bit 0 is a persistent
    /// address, bit 1 DHCP, bit 2 a link-local address.
    virtual uint32_t getIpConfigOptions() = 0;
    virtual uint32_t getIpConfigCurrent() = 0;
    /// The type that the camera gave in an extended discovery.
    virtual uint32_t getExtendDeviceType() = 0;
};

using IGigECameraPtr = Memory::TSharedPtr<IGigECamera>;

} // namespace Korva::GenICam
