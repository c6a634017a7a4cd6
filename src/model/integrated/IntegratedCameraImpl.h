#pragma once

#include "log/Log.h"
#include "qxsdk/genicam/FeatureControls.h"
#include "qxsdk/genicam/GigECamera.h"
#include "qxsdk/genicam/IntegratedCamera.h"
#include "qxsdk/genicam/System.h"

#include <string>
#include <tuple>

namespace Korva::GenICam {

/// The body of one integrated camera. It takes no lock: its owner's callers serialise their calls.
class CIntegratedCamera::Impl {
public:
    /// `camera` must not be empty. A part that cannot be made is logged, and the calls that need it fail.
    explicit Impl(const ICameraPtr& camera);

    bool open(ECameraAccessPermission permission);
    bool close();
    bool isOpen();
    ICameraPtr getCamera() const { return m_cameraSptr; }

    bool startGrabbing(uint64_t maxImagesGrabbed, EGrabStrategy strategy);
    bool stopGrabbing();
    bool isGrabbing();
    bool getFrame(CFrame& frame, uint32_t timeoutMs);
    bool attachGrabbing(FrameProc proc);
    bool detachGrabbing(FrameProc proc);
    bool setBufferCount(uint32_t count);

    bool subscribeConnectArgs(const ConnectProc& proc);
    bool unsubscribeConnectArgs(const ConnectProc& proc);
    bool subscribeParamUpdate(const ParamUpdateProc& proc);
    bool unsubscribeParamUpdate(const ParamUpdateProc& proc);
    bool subscribeStreamArg(const StreamProc& proc);
    bool unsubscribeStreamArg(const StreamProc& proc);

    uint64_t readUserPrivateData(void* buffer, uint64_t length);
    uint64_t writeUserPrivateData(const void* buffer, uint64_t length);

    bool saveConfigFile(const char* path);
    bool loadConfigFile(const char* path);

    // Identity and network.
    ECameraType getType();
    const char* getName();
    const char* getKey();
    const char* getVendorName();
    const char* getModelName();
    const char* getSerialNumber();
    const char* getDeviceVersion();
    const char* getDeviceUserID();
    bool setDeviceUserID(const char* userID);
    const char* getInterfaceName();
    int getInterfaceType();
    const char* getIpAddress();
    const char* getSubnetMask();
    const char* getGateway();
    const char* getMacAddress();
    bool forceIpAddress(const char* ipAddress, const char* subnetMask, const char* gateway);
    ECameraAccessPermission getAccessPermission();
    bool getGevGVSPExtendedIDMode(EGevGVSPExtendedIDMode& mode);
    bool setGevGVSPExtendedIDMode(EGevGVSPExtendedIDMode mode);

    // Acquisition and trigger.
    bool getAcquisitionFrameRate(double& frameRate);
    bool setAcquisitionFrameRate(double frameRate);
    bool setAcquisitionFrameRateEnable(bool enable);
    bool getAcquisitionLineRate(double& lineRate);
    bool setAcquisitionLineRate(double lineRate);
    bool setAcquisitionLineRateEnable(bool enable);
    bool getExposureTime(double& exposureTime);
    bool setExposureTime(double exposureTime);
    bool setContinuousModeOn();
    bool executeSoftTriggerCmd();
    bool setTriggerSelector(ETriggerSelector selector);
    bool setTriggerMode(ETriggerMode mode);
    bool setTriggerSource(ETriggerSource source);
    bool setTriggerActivation(ETriggerActivation activation);
    bool setTriggerDelay(double delay);

    // Image format.
    int64_t getWidth();
    bool setWidth(int64_t width);
    int64_t getHeight();
    bool setHeight(int64_t height);
    bool getOffsetX(int64_t& offsetX);
    bool setOffsetX(int64_t offsetX);
    bool getOffsetY(int64_t& offsetY);
    bool setOffsetY(int64_t offsetY);
    bool setROI(int64_t offsetX, int64_t offsetY, int64_t width, int64_t height);
    bool getPixelFormat(uint64_t& pixelFormat);
    bool setPixelFormat(uint64_t pixelFormat);
    bool getPixelSize(Infra::CString& pixelSize);
    bool getXRevise();
    bool setXRevise(bool reverse);
    bool getYRevise();
    bool setYRevise(bool reverse);

    // Analog, image processing, digital input and output.
    bool getGain(double& gain);
    bool setGain(double gain);
    bool getGamma(double& gamma);
    bool setGamma(double gamma);
    bool getBalanceRatioSelector(EBalanceRatioType type, double& ratio);
    bool setBalanceRatioSelector(EBalanceRatioType type, double ratio);
    int64_t getBrightness();
    bool setBrightness(int64_t brightness);
    int64_t getContrast();
    bool setContrast(int64_t contrast);
    bool getLineSelector(ELineSelector& line);
    bool setLineSelector(ELineSelector line);
    bool getLineSource(ELineSource& source);
    bool setLineSource(ELineSource source);
    bool getLineDebouncerTimeAbs(double& time);
    bool setLineDebouncerTimeAbs(double time);
    bool getUserOutputSelector(EUserOutputSelector& output);
    bool setUserOutputSelector(EUserOutputSelector output);
    bool getUserOutputValue(bool& value);
    bool setUserOutputValue(bool value);

private:
    using Controls = std::tuple<IAcquisitionControlPtr, IImageFormatControlPtr, IAnalogControlPtr, IISPControlPtr,
                                IDigitalIOControlPtr, ITransportLayerControlPtr>;

    // The shapes of the shortcuts, in Shortcuts.h.
    template <class Control>
    const Memory::TSharedPtr<Control>& control() const
    {
        return std::get<Memory::TSharedPtr<Control>>(m_controls);
    }
    /// The control, if there is one and the camera is open; otherwise the failure is recorded. A closed camera is
    /// never read or written: the node map outlives a close, and the camera may still answer.
    template <class Control>
    Control* reachable(DUzEre::CallSite site);
    template <class Control, class Node, class Use>
    bool guarded(Node (Control::*feature)(), Use use, DUzEre::CallSite site = {});
    template <class Control, class Node, class T>
    bool read(Node (Control::*feature)(), T& value, DUzEre::CallSite site = {});
    template <class Control, class Node, class T>
    bool write(Node (Control::*feature)(), T value, DUzEre::CallSite site = {});
    template <class Node, class Use, class Line>
    bool direct(Node (IAcquisitionControl::*feature)(), Use use, Line failureLine, DUzEre::CallSite site = {});
    bool failedAccess(DUzEre::CallSite site);

    template <class Use>
    bool balanceRatio(EBalanceRatioType type, double ratio, Use use, DUzEre::CallSite site = {});
    bool setRate(CBoolNode (IAcquisitionControl::*enable)(), CDoubleNode (IAcquisitionControl::*rate)(), double value,
                 DUzEre::CallSite site = {});

    const ICameraPtr m_cameraSptr;
    const IGigECameraPtr m_gigeCameraSptr; // only for a GigE Vision camera
    IStreamSourcePtr m_streamSourceSptr;   // while this body has the camera open
    IEventSubscribePtr m_eventSubscribeSptr;
    const Controls m_controls;

    std::string m_name, m_key, m_deviceUserID, m_vendorName, m_modelName, m_serialNumber, m_deviceVersion;
    std::string m_ipAddress, m_subnetMask, m_gateway, m_macAddress, m_interfaceName;
    ECameraAccessPermission m_accessPermission = accessPermissionUndefined;
};

} // namespace Korva::GenICam
