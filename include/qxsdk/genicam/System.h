#pragma once

#include "qxsdk/core/DiscoveryTypes.h"
#include "qxsdk/genicam/Camera.h"
#include "qxsdk/genicam/EventSubscribe.h"
#include "qxsdk/genicam/FeatureControls.h"
#include "qxsdk/genicam/StreamSource.h"
#include "qxsdk/genicam/UserSetControl.h"

#include <cstdint>
#include <memory>

namespace Korva::GenICam {

class CIntegratedCamera;

/// Where a C++ application starts: finds cameras, and makes the objects that work on one.
///
/// Any thread may call it. Discoveries run one at a time, and a lookup waits for a running one.
class QX_API CSystem : public DiscoveryTypes {
public:
    class QX_LOCAL Impl;
    using CameraList = Infra::TVector<ICameraPtr>;
    using IntegratedCameraList = Infra::TVector<Memory::TSharedPtr<CIntegratedCamera>>;

    /// Names the port of a capture card.
    struct _CardInterfaceInfo {
        uint32_t kind;       ///< `1 << typeCLCardCamera`
        char identifier[12]; ///< needs no terminator
    };

    /// The first call starts the library. At exit every grab is stopped and every camera closed; the reference stays
    /// valid even then, but discoveries fail.
    static CSystem& getInstance();

    CSystem(const CSystem&) = delete;
    CSystem& operator=(const CSystem&) = delete;

    /// The library's version, such as "2.5.1.33.393171". The text lasts as long as the process.
    const char* getVersion() const;

    // A discovery replaces the list by the cameras that it found, and is true even if there are none. Each camera gets
    // a new ICamera; an earlier one goes on working if its camera is open, or was found again unchanged.

    /// Searches one of typeNic, typeUsb3, typeCL, typePCIe and typeCLCaptureCard, or with typeAll the first four.
    bool discovery(CameraList& cameras, EInterfaceType type = typeAll);
    /// Searches each technology whose bit, `1 << type`, is in the mask; 0 is typeAll. With GigE Vision come the cameras
    /// behind GigE capture cards, but never those cards.
    bool discoveryByAnyInterfaceType(CameraList& cameras, int mask);
    /// Searches each technology whose bit is in the mask (0 for all), and gives each camera found as its
    /// CIntegratedCamera::getInstance(). It first forgets every integrated camera, so each is a new object; those made
    /// before go on working for their holders.
    bool discovery(IntegratedCameraList& cameras, int mask);
    /// Searches for GigE Vision cameras in the given mode: by unicast, for instance, for one behind a router.
    bool discoveryEx(CameraList& cameras, EDiscoveryMode mode, _DiscoveryModeInfo modeInfo);
    /// Searches through the GenTL producer in that file.
    bool discoveryByGenTL(CameraList& cameras, const char* pGenTLPath);
    /// Searches for the cameras behind one port of a CameraLink capture card.
    bool discoveryBoardCameraByIdentifier(CameraList& cameras, _CardInterfaceInfo& card);

    // A lookup answers from the discoveries made so far, with the very object that the latest of them handed out, or
    // with an empty pointer. Texts must match exactly; of several matches the one with the smallest key wins.

    /// By ICamera::getKey().
    ICameraPtr getCameraPtr(const char* cameraKey);
    /// Replaces the list by all known cameras, in the order of their keys.
    void getCameraPtrAll(CameraList& cameras) const;
    /// By ICamera::getName(), among all cameras but those of GenTL producers.
    ICameraPtr getCameraPtrByDeviceUserID(const char* pDeviceUserID);
    /// The same, among those of GenTL producers.
    ICameraPtr getCameraPtrByDeviceUserIDByGenTL(const char* pDeviceUserID);
    /// A GigE Vision camera by its dotted address.
    ICameraPtr getCameraPtrByIP(const char* pIPAddress);

    // A factory makes a new object at each call, which belongs to the caller and does not keep the ICamera.

    /// The images of an open camera. Empty without a camera, or for one that is gone.
    IStreamSourcePtr createStreamSource(const ICameraPtr& cameraPtr, uint16_t channelID = 0);
    /// The events of a camera. Empty without a camera, or for one that is gone.
    IEventSubscribePtr createEventSubscribe(const ICameraPtr& cameraPtr);

    /// The controls are never empty; one without a camera fails its calls.
    IAcquisitionControlPtr createAcquisitionControl(const ICameraPtr& cameraPtr);
    IAnalogControlPtr createAnalogControl(const ICameraPtr& cameraPtr);
    IDeviceControlPtr createDeviceControl(const ICameraPtr& cameraPtr);
    IDigitalIOControlPtr createDigitalIOControl(const ICameraPtr& cameraPtr);
    IImageFormatControlPtr createImageFormatControl(const ICameraPtr& cameraPtr);
    IISPControlPtr createISPControl(const ICameraPtr& cameraPtr);
    ITransportLayerControlPtr createTransportLayerControl(const ICameraPtr& cameraPtr);
    IUserSetControlPtr createUserSetControl(const ICameraPtr& cameraPtr);

private:
    CSystem();
    ~CSystem();

    const std::unique_ptr<Impl> m_pImpl;
};

} // namespace Korva::GenICam
