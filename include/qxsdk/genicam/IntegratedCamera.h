#pragma once

#include "qxsdk/core/CameraTypes.h"
#include "qxsdk/core/EventRecords.h"
#include "qxsdk/genicam/Camera.h"
#include "qxsdk/genicam/StreamSource.h"

#include <cstdint>
#include <memory>

namespace Korva::GenICam {

/// All that an application usually does with one camera, in one object: open it, set its common features by typed
/// calls, grab, subscribe to its events, and save and load a small configuration file.
///
///     #include <qxsdk/genicam/IntegratedCamera.h>
///
///     #include <cstdio>
///
///     using namespace Korva::GenICam;
///
///     int main()
///     {
///         const auto camera = CIntegratedCamera::getInstanceByIndex(0);
///         if (!camera || !camera->open())
///             return 1;
///         if (camera->setROI(0, 0, 640, 480) && camera->startGrabbing()) {
///             CFrame frame; // holds one of the stream's buffers while it lives
///             if (camera->getFrame(frame, 1000))
///                 std::printf("%u x %u\n", frame.getImageWidth(), frame.getImageHeight());
///         }
///         camera->stopGrabbing();
///         const bool saved = camera->saveConfigFile("camera.xml");
///         camera->close();
///         return saved ? 0 : 1;
///     }
///
/// There is one object per camera key, made on the first getInstance() and kept until the next integrated discovery
/// (CSystem::discovery with a list of these objects) or a getInstanceByIndex() for the same camera. Letting go of an
/// object neither stops its grab nor closes its camera: close() first.
///
/// A call that fails answers false (-1, 0, null or an empty text where it says so) and leaves its reason in
/// Infra::getLastError() and Infra::getErrMsg():
///
/// | Code       | Text                             | When |
/// |------------|----------------------------------|------|
/// | 0x10000000 | "unknow error"                   | the camera refused a value, or failed to answer |
/// | 0x10000001 | "malloc memory fail"             | the object could not be made whole; every call fails |
/// | 0x10000003 | "the camera is not gige"         | a GigE Vision call on a camera of another technology |
/// | 0x10000006 | "the camera has not been opened" | the call needs an open camera |
/// | 0x10000007 | "param is invalid"               | a null argument, or the call needs open() first |
/// | 0x10000008 | "attribute is invalid"           | the camera lacks the feature |
/// | 0x1000000E to 0x10000012 |                    | the configuration file: see saveConfigFile() |
///
/// A feature shortcut looks its feature up anew at each call and keeps nothing. On a camera that is not open it fails
/// with 0x10000006, and sends nothing to the camera. Calls on one object must not overlap: the caller serialises
/// them. Different objects are independent, and getInstance() may be called from any thread.
class QX_API CIntegratedCamera {
public:
    class QX_LOCAL Impl;

    /// The technology, and the access permission, with the numbers and names of ICamera's: write
    /// `CIntegratedCamera::typeGige`.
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

    using EGrabStrategy = GenICam::EGrabStrategy;
    using FrameProc = Infra::TFunction1<void, const CFrame&>;
    using ConnectProc = Infra::TFunction1<void, const SConnectArg&>;
    using ParamUpdateProc = Infra::TFunction1<void, const SParamUpdataArg&>;
    using StreamProc = Infra::TFunction1<void, const SStreamArg&>;

    /// The technology of the camera's interface, one bit each.
    enum EInterfaceTypeEx : int32_t {
        interfaceTypeGige = 1,
        interfaceTypeUsb3 = 2,
        interfaceTypeCL = 4,
        interfaceTypePCIe = 8,
        interfaceTypeAll = -1, ///< all bits: any other technology, or an object that could not be made whole
    };

    /// The trigger that the other trigger calls refer to: the feature "TriggerSelector".
    enum ETriggerSelector : int32_t {
        triggerSelectorFrameStart = 0,
        triggerSelectorAcquisitionStart = 1,
        triggerSelectorLineStart = 2,
    };

    /// "TriggerMode".
    enum ETriggerMode : int32_t {
        triggerModeOff = 0,
        triggerModeOn = 1,
    };

    /// "TriggerSource".
    enum ETriggerSource : int32_t {
        triggerSourceSoftware = 0,
        triggerSourceLine1 = 1,
        triggerSourceLine2 = 2,
        triggerSourceLine3 = 3,
        triggerSourceLine4 = 4,
        triggerSourceLine5 = 5,
        triggerSourceLine6 = 6,
    };

    /// "TriggerActivation".
    enum ETriggerActivation : int32_t {
        triggerActivationRisingEdge = 0,
        triggerActivationFallingEdge = 1,
    };

    /// "LineSelector".
    enum ELineSelector : int32_t {
        lineSelectorLine0 = 0,
        lineSelectorLine1 = 1,
        lineSelectorLine2 = 2,
        lineSelectorLine3 = 3,
        lineSelectorLine4 = 4,
        lineSelectorLine5 = 5,
        lineSelectorLine6 = 6,
    };

    /// "LineSource": what drives the selected output line.
    enum ELineSource : int32_t {
        lineSourceExposureActive = 0,
        lineSourceFrameTriggerWait = 1,
        lineSourceTimer0Active = 2,
        lineSourceUserOutput0 = 3,
        lineSourceAcquisitionTriggerWait = 4,
        lineSourceLightTrigger = 5,
    };

    /// "UserOutputSelector".
    enum EUserOutputSelector : int32_t {
        userOutputSelectorUserOutput0 = 0,
        userOutputSelectorUserOutput1 = 1,
        userOutputSelectorUserOutput2 = 2,
        userOutputSelectorUserOutput3 = 3,
        userOutputSelectorUserOutput4 = 4,
    };

    /// The colour of a balance ratio: "BalanceRatioSelector".
    enum EBalanceRatioType : int32_t {
        balanceRatioRed = 0,
        balanceRatioGreen = 1,
        balanceRatioBlue = 2,
    };

    /// "GevGVSPExtendedIDMode": whether block ids have 64 bits.
    enum EGevGVSPExtendedIDMode : int32_t {
        gevGVSPExtendedIDModeOff = 0,
        gevGVSPExtendedIDModeOn = 1,
    };

    /// The object of the camera's key, made at the first call for that key and the same object afterwards, even when
    /// it is asked for with another ICamera of the same key: it keeps the camera that it was made with. Empty for an
    /// empty camera.
    static Memory::TSharedPtr<CIntegratedCamera> getInstance(const ICameraPtr& camera);
    /// Discovers the cameras of GigE Vision, USB3 Vision, CameraLink and PCIe, and makes a new object for the one at
    /// `index` of that list, which replaces the object that getInstance() gave for its key until then. Empty when the
    /// index is outside the list.
    static Memory::TSharedPtr<CIntegratedCamera> getInstanceByIndex(int index);

    CIntegratedCamera(const CIntegratedCamera&) = delete;
    CIntegratedCamera& operator=(const CIntegratedCamera&) = delete;

    // Opening, grabbing and user data.

    /// Opens the camera and makes its stream source and event subscription. True at once when the camera is open
    /// already, from this object or another: then only the object that opened it can grab.
    bool open(ECameraAccessPermission permission = accessPermissionControl);
    /// Closes the camera, and lets go of the stream source and the subscription. Stop grabbing first.
    bool close();
    /// Whether the camera is open, by whichever object.
    bool isOpen();

    /// The calls of IStreamSource with the same names, on stream channel 0. 0x10000007 before open().
    bool startGrabbing(uint64_t maxImagesGrabbed = 0, EGrabStrategy strategy = grabStrategySequential);
    bool stopGrabbing();
    bool isGrabbing();
    bool setBufferCount(uint32_t count);
    /// `proc` is called with each frame on the stream source's thread "sendAsynFrameQueueThread".
    bool attachGrabbing(FrameProc proc);
    bool detachGrabbing(FrameProc proc);
    /// Waits at most `timeoutMs` for the next frame; its buffer returns to the stream with the frame's last copy.
    bool getFrame(CFrame& frame, uint32_t timeoutMs);

    /// Read and write the camera's non-volatile memory for the user: the bytes moved, 0 on failure.
    uint64_t readUserPrivateData(void* buffer, uint64_t length);
    uint64_t writeUserPrivateData(const void* buffer, uint64_t length);

    // Events, as IEventSubscribe delivers them, on the threads that each record names. 0x10000007 before open().

    bool subscribeConnectArgs(const ConnectProc& proc);
    bool unsubscribeConnectArgs(const ConnectProc& proc);
    bool subscribeParamUpdate(const ParamUpdateProc& proc);
    bool unsubscribeParamUpdate(const ParamUpdateProc& proc);
    bool subscribeStreamArg(const StreamProc& proc);
    bool unsubscribeStreamArg(const StreamProc& proc);

    // The configuration file.

    /// Writes ten features of the open camera to an XML file, in this order: DeviceUserID, Width, Height, Brightness,
    /// Contrast, GainRaw, ExposureTime, Gamma, ReverseX, ReverseY, under the root "common_attribute". An integer
    /// that cannot be read is written as -1; a floating-point one that cannot be read fails the call, and nothing is
    /// written. 0x1000000E when the document cannot be made; false also when the file cannot be written.
    bool saveConfigFile(const char* path);
    /// Sets the features of such a file on the open camera, in the file's order. A file that is not well-formed XML,
    /// or whose root is another, sets nothing and gives 0x10000011; a missing file 0x10000010. An element of another
    /// name stops the call with 0x1000000F, and a value that the camera refuses with 0x10000012; what came before stays
    /// set. A feature without an element is left alone.
    bool loadConfigFile(const char* path);

    // Identity and network. A text stays valid until the same getter is called again on this object; it is empty on
    // failure, and null only when the object could not be made whole.

    /// typeUndefined on failure.
    ECameraType getType() const;
    /// The name that the user gave the camera, as it was discovered.
    const char* getName() const;
    const char* getKey() const;
    const char* getVendorName() const;
    const char* getModelName() const;
    const char* getSerialNumber() const;
    const char* getDeviceVersion() const;
    /// The same text as getName(), in a buffer of its own.
    const char* getDeviceUserID() const;
    /// Writes the feature "DeviceUserID", without asking whether the camera is open. 0x10000008 when the camera lacks
    /// it; a refused text leaves the node's own last error.
    bool setDeviceUserID(const char* userID);
    const char* getInterfaceName() const;
    EInterfaceTypeEx getInterfaceType() const;

    /// GigE Vision only (0x10000003 otherwise): dotted texts, and the MAC address as ICamera's view gives it.
    const char* getIpAddress() const;
    const char* getSubnetMask() const;
    const char* getGateway() const;
    const char* getMacAddress() const;
    /// Has a closed GigE Vision camera take these addresses until it restarts; an open one behind a GigE card too, as
    /// IGigECamera::forceIpAddress tells.
    bool forceIpAddress(const char* ipAddress, const char* subnetMask, const char* gateway);
    /// What access is held on a GigE Vision camera; accessPermissionUnknown when it cannot tell.
    ECameraAccessPermission getAccessPermission() const;
    /// "GevGVSPExtendedIDMode". Reading a symbol outside the enumeration gives true and leaves `mode` alone.
    bool getGevGVSPExtendedIDMode(EGevGVSPExtendedIDMode& mode);
    bool setGevGVSPExtendedIDMode(EGevGVSPExtendedIDMode mode);

    /// The camera that the object was made with.
    ICameraPtr getCamera() const;

    // Acquisition and trigger.

    bool getAcquisitionFrameRate(double& frameRate);
    /// Switches "AcquisitionFrameRateEnable" on and sets the rate; a refused rate leaves the switch as it was.
    bool setAcquisitionFrameRate(double frameRate);
    bool setAcquisitionFrameRateEnable(bool enable);
    bool getAcquisitionLineRate(double& lineRate);
    /// As setAcquisitionFrameRate(), with "AcquisitionLineRateEnable".
    bool setAcquisitionLineRate(double lineRate);
    bool setAcquisitionLineRateEnable(bool enable);
    /// Microseconds.
    bool getExposureTime(double& exposureTime);
    bool setExposureTime(double exposureTime);
    /// Sets "AcquisitionMode" to "Continuous", and "TriggerMode" to "Off" for every trigger, leaving the selector at
    /// the last one. What was set before a failure stays set.
    bool setContinuousModeOn();
    /// Fires the selected trigger.
    bool executeSoftTriggerCmd();
    /// The trigger setters fail with 0x10000000 for a value outside their enumeration.
    bool setTriggerSelector(ETriggerSelector selector);
    bool setTriggerMode(ETriggerMode mode);
    bool setTriggerSource(ETriggerSource source);
    bool setTriggerActivation(ETriggerActivation activation);
    /// Microseconds.
    bool setTriggerDelay(double delay);

    // Image format.

    /// -1 on failure.
    int64_t getWidth();
    bool setWidth(int64_t width);
    /// -1 on failure.
    int64_t getHeight();
    bool setHeight(int64_t height);
    bool getOffsetX(int64_t& offsetX);
    bool setOffsetX(int64_t offsetX);
    bool getOffsetY(int64_t& offsetY);
    bool setOffsetY(int64_t offsetY);
    /// Writes the offsets, the width and the height, in this order, each whatever became of the others; nothing when
    /// the camera lacks one of them.
    bool setROI(int64_t offsetX, int64_t offsetY, int64_t width, int64_t height);
    /// The format as an EPixelType code. A format outside the table of 50 known ones gives true and leaves the value
    /// alone; setting such a code gives true and writes nothing.
    bool getPixelFormat(uint64_t& pixelFormat);
    bool setPixelFormat(uint64_t pixelFormat);
    /// The symbol of "PixelSize", such as "Bpp8".
    bool getPixelSize(Infra::CString& pixelSize);
    /// "ReverseX" and "ReverseY": false on failure, too.
    bool getReverseX();
    bool setReverseX(bool reverse);
    bool getReverseY();
    bool setReverseY(bool reverse);

    // Analog and image processing.

    /// "GainRaw".
    bool getGain(double& gain);
    bool setGain(double gain);
    bool getGamma(double& gamma);
    bool setGamma(double gamma);
    /// Selects the colour, and reads or writes its "BalanceRatio". The selector stays on that colour.
    bool getBalanceRatioSelector(EBalanceRatioType type, double& ratio);
    bool setBalanceRatioSelector(EBalanceRatioType type, double ratio);
    /// -1 on failure.
    int64_t getBrightness();
    bool setBrightness(int64_t brightness);
    /// -1 on failure.
    int64_t getContrast();
    bool setContrast(int64_t contrast);

    // Digital input and output. A symbol that the enumeration lacks reads as true and leaves the value alone; a value
    // that it lacks sets nothing and gives true.

    bool getLineSelector(ELineSelector& line);
    bool setLineSelector(ELineSelector line);
    bool getLineSource(ELineSource& source);
    bool setLineSource(ELineSource source);
    /// Microseconds.
    bool getLineDebouncerTimeAbs(double& time);
    bool setLineDebouncerTimeAbs(double time);
    bool getUserOutputSelector(EUserOutputSelector& output);
    bool setUserOutputSelector(EUserOutputSelector output);
    bool getUserOutputValue(bool& value);
    bool setUserOutputValue(bool value);

private:
    explicit CIntegratedCamera(const ICameraPtr& camera);
    ~CIntegratedCamera();

    /// A new object with its deleter; empty when it cannot be allocated.
    static Memory::TSharedPtr<CIntegratedCamera> makeObject(const ICameraPtr& camera);
    /// The deleter of every pointer to an object.
    void destroyObject(CIntegratedCamera* object);

    const std::unique_ptr<Impl> m_impl; // empty only when it could not be allocated
};

using CIntegratedCameraPtr = Memory::TSharedPtr<CIntegratedCamera>;

} // namespace Korva::GenICam
