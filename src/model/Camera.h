#pragma once

#include "core/camera/InternalCamera.h"
#include "log/Log.h"
#include "model/TextBuffer.h"
#include "qxsdk/genicam/Camera.h"

namespace Korva::GenICam {

/// The public face of one of the registry's cameras, which it does not keep alive.
class QX_API CCamera final : public ICamera {
public:
    explicit CCamera(const Memory::TSharedPtr<CInternalCamera>& camera);
    ~CCamera() override;

    ECameraType getType() override;
    const char* getName() override;
    const char* getKey() override;
    bool connect(ECameraAccessPermission permission) override;
    bool disConnect() override;
    bool isConnected() override;
    const char* getInterfaceName() override;
    int getInterfaceType() override;
    bool downLoadGenICamXML(const char* path) override;
    uint64_t readUserPrivateData(void* buffer, uint64_t length) override;
    uint64_t writeUserPrivateData(const void* buffer, uint64_t length) override;
    const char* getVendorName() override;
    const char* getModelName() override;
    const char* getSerialNumber() override;
    const char* getDeviceVersion() override;
    uint64_t writeUARTData(const void* buffer, uint64_t length) override;
    uint64_t readUARTData(void* buffer, uint64_t length) override;
    const char* getManufactureInfo() override;
    int saveDeviceCfg(const char* path) override;
    int loadDeviceCfg(const char* path, Infra::TVector<Infra::CString>& failedFeatures) override;
    int setTransmissionType(_STRANSMISSION_TYPE transmission) override;
    bool getTransmissionType(_STRANSMISSION_TYPE& transmission) override;
    bool getInternalAccessPermission(ECameraAccessPermission& permission) override;
    int loadDeviceCfgEx(const char* path, Infra::TVector<Infra::CString>& failedFeatures,
                        bool applyPersistentIp) override;
    void setCameraDiscoveryMethod(ECameraDiscoveryMethod method) override;
    bool getCameraDiscoveryMethod(ECameraDiscoveryMethod& method) override;

    /// Valid only while the registry keeps the camera; reach() is the safe form.
    virtual CInternalCamera* getInternalCamera();
    /// Of a GigE capture card or a camera behind one.
    virtual bool getDeviceNetInfo(int& ipAddress, int& subnetMask, int& gateway);

    /// The camera; or an empty pointer, with the last error "camera offline".
    Memory::TSharedPtr<CInternalCamera> reach(DUzEre::CallSite site = {}) const;

    /// As connect(), and tells whether this call made the connection, and which.
    QX_LOCAL CInternalCamera::EConnectOutcome establish(ECameraAccessPermission permission,
                                                        CInternalCamera::ConnectionNumber* number);
    /// See CInternalCamera::giveUp().
    QX_LOCAL bool giveUp(CInternalCamera::ConnectionNumber number);
    /// See CInternalCamera::holds().
    QX_LOCAL bool holds(CInternalCamera::ConnectionNumber number);
    /// See CInternalCamera::watchClosings(); empty once the camera has left the registry.
    QX_LOCAL std::shared_ptr<void> watchClosings(std::function<void()> watcher);

private:
    const char* text(Infra::CString (CInternalCamera::*getter)(), CTextBuffer& buffer, DUzEre::CallSite site = {});

    const Memory::TWeakPtr<CInternalCamera> m_camera;
    CTextBuffer m_name;
    CTextBuffer m_key;
    CTextBuffer m_interfaceName;
    CTextBuffer m_vendorName;
    CTextBuffer m_modelName;
    CTextBuffer m_serialNumber;
    CTextBuffer m_deviceVersion;
    CTextBuffer m_manufactureInfo;
};

/// The one way in which the C front ends connect a camera of the system, each of them owning the connections that it
/// makes, and no other. `number` receives the number of a connection made, for giveUpConnection().
QX_LOCAL CInternalCamera::EConnectOutcome establishConnection(ICamera& camera,
                                                              ICamera::ECameraAccessPermission permission,
                                                              CInternalCamera::ConnectionNumber* number = nullptr);
/// How a front end gives up a connection that it made: see CInternalCamera::giveUp().
QX_LOCAL bool giveUpConnection(ICamera& camera, CInternalCamera::ConnectionNumber number);
/// Whether the front end's connection of that number is the one that stands: see CInternalCamera::holds().
QX_LOCAL bool connectionStands(ICamera& camera, CInternalCamera::ConnectionNumber number);
/// How a front end that waits for a camera that another has connected learns when it may connect it: see
/// CInternalCamera::watchClosings().
QX_LOCAL std::shared_ptr<void> watchClosings(ICamera& camera, std::function<void()> watcher);

} // namespace Korva::GenICam
