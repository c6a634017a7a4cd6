#pragma once

#include "qxsdk/core/CameraTypes.h"
#include "qxsdk/export.h"
#include "qxsdk/infra/String.h"
#include "qxsdk/infra/Vector.h"

#include <functional>
#include <memory>

namespace Korva::GenICam {

/// One camera or capture card that the registry knows. Any thread may call it.
///
/// A failure is a false, zero or empty result, with the reason in the last error: "camera offline" (0x10000002) once
/// the device is gone.
class QX_API CInternalCamera : public CameraTypes {
public:
    class QX_LOCAL Impl;

    Impl& impl() const { return *m_impl; }

    /// Opens the device, loads its description and opens its stream channel. True at once when already connected;
    /// 0x10000005 when another host controls the camera.
    bool connect(ECameraAccessPermission permission);
    /// What a connect did: for the front ends that give up only the connections that they made.
    enum class EConnectOutcome {
        made,             ///< this call connected the camera, or took the GigE card for the application
        alreadyConnected, ///< it was connected before, and the call changed nothing
        failed,           ///< as connect() when it is false
    };
    /// Names a connection, unique in the process; 0 names none. Every connection that is made has one of its own,
    /// whoever makes it, also one made over a lost one.
    using ConnectionNumber = uint64_t;
    /// As connect(), and tells in the same step whether this call made the connection. With `number`, the caller holds
    /// the connection that it makes, whose number `number` receives, until it gives it up; a call that finds the
    /// camera connected holds nothing.
    QX_LOCAL EConnectOutcome establish(ECameraAccessPermission permission, ConnectionNumber* number = nullptr);
    /// Waits for a running message-channel subscriber, unless that is the caller. A GigE card that a camera behind it
    /// uses stays connected until that camera closes; the answer is then true.
    bool disConnect();
    /// As disConnect(), for the holder of the connection of that number, while that connection stands, also lost.
    /// Once it is gone, closed or replaced by another's, or for 0, nothing is done, and the answer is whether the
    /// camera is connected, also lost: true for another's connection, which stays, and false as for a disconnect of a
    /// closed camera.
    QX_LOCAL bool giveUp(ConnectionNumber number);
    /// Whether the connection of that number is the one that stands, and is live: not lost, closed, or replaced by
    /// another's. Waits for a connect or disconnect that is under way.
    QX_LOCAL bool holds(ConnectionNumber number);
    /// For one who waits to connect the camera while another has it connected: calls `watcher` each time that a
    /// connection of the camera that stood, also a lost one, has been closed, by anyone, until the answer is dropped.
    /// It is called on the thread of the camera's connection events, in turn with them, and only while the camera has
    /// connection subscribers.
    QX_LOCAL std::shared_ptr<void> watchClosings(std::function<void()> watcher);
    /// With `live`, a camera that was lost since it was opened does not count.
    bool isConnected(bool live = true);
    /// Whether the application's own connect made or took the connection, which it has not disconnected since; a GigE
    /// card that only the cameras behind it use is connected, but not held. A lost connection counts, as in
    /// isConnected(false).
    QX_LOCAL bool isHeldByApplication();

    ECameraType getType();
    int getInterfaceType() const;
    Infra::CString getName();
    Infra::CString getKey();
    Infra::CString getVendorName();
    Infra::CString getModelName();
    Infra::CString getSerialNumber();
    Infra::CString getDeviceVersion();
    Infra::CString getManufactureInfo();
    Infra::CString getInterfaceName();
    /// Fills the fields that the camera's technology knows, and leaves the others alone.
    bool getDevInfo(stCardInterfaceInfo& card);

    // The description file of the last connect, zipped or not, as the device serves it. It outlasts a disconnect.
    bool getDefXMLFilename(Infra::CString& fileName);
    bool downLoadGenICamXML(const char* path);

    // The configuration file of an open camera. These answer 0, a ConfigError, or 0x10000006 (saving a closed camera)
    // or 0x10000007 (no path, or no XML there). A save that fails leaves the file alone, a refused file the camera.
    int saveDeviceCfg(const char* path);
    /// Features that cannot be restored are no error; their names replace the content of `failedFeatures`.
    int loadDeviceCfg(const char* path, Infra::TVector<Infra::CString>& failedFeatures);
    /// Without `applyPersistentIp` the persistent address, mask and gateway are passed over.
    int loadDeviceCfgEx(const char* path, Infra::TVector<Infra::CString>& failedFeatures, bool applyPersistentIp);

    // GigE Vision. Times are in milliseconds.
    bool forceIpAddress(const char* ipAddress, const char* subnetMask, const char* gateway);
    bool getAnswerTimeout(uint16_t& timeout);
    bool setAnswerTimeout(uint16_t timeout);
    bool getHeartbeatIntervel(uint16_t& interval);
    bool setHeartbeatIntervel(uint16_t interval);
    /// The permission that connect() asked for.
    bool getInternalAccessPermission(ECameraAccessPermission& permission);
    bool getTransmissionType(_STRANSMISSION_TYPE& transmission);
    /// 0 on success.
    int setTransmissionType(_STRANSMISSION_TYPE transmission);
    /// Whether a kernel driver receives the camera's stream.
    bool isDriverInstalled(bool& installed);

    // GigE capture cards and their cameras. Addresses are in host byte order.
    bool getDeviceNetInfo(int& ipAddress, int& subnetMask, int& gateway);
    /// A card fills the values in; its camera takes them.
    bool syncCaptureCardNetInfo(int& cameraIp, int& cardIp, int& gvcpPort, int& gvspPort);

    // These four answer the number of bytes moved, which is at most `length`.
    uint64_t readUserPrivateData(void* buffer, uint64_t length);
    uint64_t writeUserPrivateData(const void* buffer, uint64_t length);
    uint64_t readUARTData(void* buffer, uint64_t length);
    uint64_t writeUARTData(const void* buffer, uint64_t length);

    // The device's own log (USB3 Vision). The data stays the device's, until the next fetch.
    bool getRecordLogInfo(uint32_t wanted, uint8_t** data, uint32_t& length);
    bool recordLogSwitch(uint8_t on);
    bool recordLogCmd(const Infra::CString& command);

    bool setBadPointInfo(const Infra::TVector<SBadPointInfo>& points);

    bool getCameraDiscoveryMethod(ECameraDiscoveryMethod& method);
    void setCameraDiscoveryMethod(ECameraDiscoveryMethod method);

    /// While on, features with a polling time are reported to the parameter-update subscribers as that time passes.
    void setPollingTimeUpdateParamSwitch(bool on);

private:
    friend struct CameraDestory;

    /// Takes the body over.
    QX_LOCAL explicit CInternalCamera(Impl* impl);
    /// Disconnects.
    ~CInternalCamera();

    const std::unique_ptr<Impl> m_impl;
};

} // namespace Korva::GenICam
