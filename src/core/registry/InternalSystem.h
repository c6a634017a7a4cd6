#pragma once

#include "qxsdk/core/DiscoveryTypes.h"
#include "qxsdk/export.h"
#include "qxsdk/infra/String.h"
#include "qxsdk/infra/Vector.h"
#include "qxsdk/memory/SharedPtr.h"

#include <memory>

namespace Korva::GenICam {

class CInternalCamera;
class CInternalCLInterfaceInfo;
class CInternalCXPCaptureCardInterfaceInfo;
class CInternalGenTLInterfaceInfo;
class CInternalGigEInterfaceInfo;
class CInternalPCIeInterfaceInfo;
class CInternalUsbInterfaceInfo;

/// Finds cameras and their interfaces, and keeps them from one discovery to the next.
///
/// Any thread may call. Discoveries run one at a time; a lookup never waits for one, and sees the results of the last
/// that finished. A camera that is found again unchanged keeps its object, and an open camera stays listed even if it
/// does not answer.
class QX_API CInternalSystem : public DiscoveryTypes {
public:
    class QX_LOCAL Impl;

    template <class T>
    using Ptr = Memory::TSharedPtr<T>;
    template <class T>
    using List = Infra::TVector<Ptr<T>>;
    using CameraPtr = Ptr<CInternalCamera>;
    using CameraList = List<CInternalCamera>;

    /// Names the capture card whose cameras are wanted.
    struct _IdentifierInfo {
        uint32_t mask; ///< of technologies
        char identifier[256];
    };

    /// The first call configures the log and starts the transports. At exit, acquisition is stopped and every camera
    /// closed; the pointer stays valid even then, and the object finds nothing any more.
    static CInternalSystem* getInstance();

    ~CInternalSystem();

    Infra::CString getVersion() const;

    // A discovery appends to the list, and answers whether it searched any technology, not whether it found anything.

    /// The mask has the bit `1 << number` for each technology. 0 stands for GigE Vision, USB3 Vision, CameraLink, PCIe,
    /// and GigE capture cards with their cameras. GenTL is not searched.
    bool discovery(CameraList& cameras, int mask);
    /// Accepts typeNic, typeUsb3, typeCL, typePCIe, typeCLCaptureCard and typeAll.
    bool discovery(CameraList& cameras, EInterfaceType type);
    /// GigE Vision, in the given mode.
    bool discoveryEx(CameraList& cameras, EDiscoveryMode mode, _DiscoveryModeInfo modeInfo);
    bool discoveryByGenTL(CameraList& cameras, const char* producerPath);
    /// The cameras behind CameraLink capture cards, provided that the record's mask has their bit.
    bool discoveryBoardCameraByIdentifier(CameraList& cameras, _IdentifierInfo& identifier);

    /// Empty when no camera has the key.
    CameraPtr getCameraPtr(const Infra::CString& key) const;
    /// Replaces the list by all cameras, in the order of their keys.
    void getCameraPtrAll(CameraList& cameras) const;

    // These append the cameras on an interface, and answer whether the list then holds any.
    bool getCameraListByInterface(const Ptr<CInternalCLInterfaceInfo>& interface, CameraList& cameras) const;
    bool getCameraListByInterface(const Ptr<CInternalGigEInterfaceInfo>& interface, CameraList& cameras) const;
    bool getCameraListByInterface(const Ptr<CInternalPCIeInterfaceInfo>& interface, CameraList& cameras) const;
    bool getCameraListByInterface(const Ptr<CInternalUsbInterfaceInfo>& interface, CameraList& cameras) const;

    // The interface on which a camera was found; empty when that is of another kind, or no longer listed.
    Ptr<CInternalGigEInterfaceInfo> getGigEInterfaceInfoByCamera(const CameraPtr& camera) const;
    Ptr<CInternalUsbInterfaceInfo> getUsbInterfaceInfoByCamera(const CameraPtr& camera) const;
    Ptr<CInternalCLInterfaceInfo> getCLInterfaceInfoByCamera(const CameraPtr& camera) const;
    Ptr<CInternalPCIeInterfaceInfo> getPCIeInterfaceInfoByCamera(const CameraPtr& camera) const;
    Ptr<CInternalGenTLInterfaceInfo> getGenTLInterfaceInfoByCamera(const CameraPtr& camera) const;
    Ptr<CInternalCLInterfaceInfo> getCLCardBoardInterfaceInfoByCamera(const CameraPtr& camera) const;
    Ptr<CInternalCLInterfaceInfo> getCLCardCameraInterfaceInfoByCamera(const CameraPtr& camera) const;
    Ptr<CInternalCXPCaptureCardInterfaceInfo> getCXPCaptureCardInterfaceInfoByCamera(const CameraPtr& camera) const;
    Ptr<CInternalCXPCaptureCardInterfaceInfo> getCXPCameraInterfaceInfoByCamera(const CameraPtr& camera) const;
    Ptr<CInternalGigEInterfaceInfo> getGigECaptureCardInterfaceInfoByCamera(const CameraPtr& camera) const;
    Ptr<CInternalGigEInterfaceInfo> getGigECardCameraInterfaceInfoByCamera(const CameraPtr& camera) const;

    // These append all interfaces of a kind, and answer true.
    bool getGigEInterfaceInfoList(List<CInternalGigEInterfaceInfo>& interfaces) const;
    bool getUsbInterfaceInfoList(List<CInternalUsbInterfaceInfo>& interfaces) const;
    bool getCLInterfaceInfoList(List<CInternalCLInterfaceInfo>& interfaces) const;
    bool getPCIeInterfaceInfoList(List<CInternalPCIeInterfaceInfo>& interfaces) const;
    bool getGenTLInterfaceInfoList(List<CInternalGenTLInterfaceInfo>& interfaces) const;
    bool getCLCardBoardInterfaceInfoList(List<CInternalCLInterfaceInfo>& interfaces) const;
    bool getCLCardCameraInterfaceInfoList(List<CInternalCLInterfaceInfo>& interfaces) const;
    bool getCXPCaptureCardInterfaceInfoList(List<CInternalCXPCaptureCardInterfaceInfo>& interfaces) const;
    bool getCXPCameraInterfaceInfoList(List<CInternalCXPCaptureCardInterfaceInfo>& interfaces) const;
    bool getGigECaptureCardInterfaceInfoList(List<CInternalGigEInterfaceInfo>& interfaces) const;
    bool getGigECardCameraInterfaceInfoList(List<CInternalGigEInterfaceInfo>& interfaces) const;

    /// Whether the folder that the environment variable APPDATA names holds a file "SupportEnumCL".
    bool checkIsEnumCLByStd();

private:
    CInternalSystem();

    std::unique_ptr<Impl> m_impl;
};

} // namespace Korva::GenICam
