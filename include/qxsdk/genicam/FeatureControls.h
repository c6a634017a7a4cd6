#pragma once

#include "qxsdk/genicam/Nodes.h"

// The feature controls, which CSystem makes, give the standard features of a camera as typed nodes. An accessor gives
// the feature of its own name with a capital first letter: width() is "Width". It looks the feature up at each call,
// and answers a node that is not valid when the camera lacks the feature or the ICamera has been released: a control
// does not keep it. Any thread may call a control.

namespace Korva::GenICam {

/// When and how fast images are taken.
class QX_API IAcquisitionControl {
public:
    virtual ~IAcquisitionControl() = default;

    virtual CIntNode acquisitionFrameCount() = 0;       ///< The frames of one acquisition in the mode "MultiFrame".
    virtual CDoubleNode acquisitionFrameRate() = 0;     ///< Frames per second.
    virtual CEnumNode acquisitionMode() = 0;            ///< One frame, several, or no end.
    virtual CEnumNode exposureAuto() = 0;               ///< Whether the camera chooses the exposure time.
    virtual CEnumNode exposureMode() = 0;               ///< What decides the length of an exposure.
    virtual CDoubleNode exposureTime() = 0;             ///< Microseconds.
    virtual CEnumNode triggerActivation() = 0;          ///< The edge or level that triggers.
    virtual CDoubleNode triggerDelay() = 0;             ///< Microseconds from a trigger to its effect.
    virtual CEnumNode triggerMode() = 0;                ///< Whether the selected trigger is on.
    virtual CEnumNode triggerSelector() = 0;            ///< The trigger that the others refer to.
    virtual CEnumNode triggerSource() = 0;              ///< An input line, or "Software".
    virtual CCmdNode triggerSoftware() = 0;             ///< Fires the selected trigger.
    virtual CBoolNode acquisitionFrameRateEnable() = 0; ///< Whether the frame rate applies.
    virtual CDoubleNode acquisitionLineRate() = 0;      ///< Lines per second of a line-scan camera.
    virtual CBoolNode acquisitionLineRateEnable() = 0;  ///< Whether the line rate applies.
};

/// Gain, black level and white balance.
class QX_API IAnalogControl {
public:
    virtual ~IAnalogControl() = default;

    virtual CEnumNode blackLevelSelector() = 0;   ///< The channel of the black level.
    virtual CEnumNode blackLevelAuto() = 0;       ///< Whether the camera chooses the black level.
    virtual CIntNode blackLevel() = 0;            ///< The offset added to the signal.
    virtual CEnumNode gainAuto() = 0;             ///< Whether the camera chooses the gain.
    virtual CDoubleNode gainRaw() = 0;            ///< The gain, in the camera's own unit.
    virtual CDoubleNode gamma() = 0;              ///< The exponent applied to pixel values.
    virtual CEnumNode balanceRatioSelector() = 0; ///< The colour of the balance ratio.
    virtual CEnumNode balanceWhiteAuto() = 0;     ///< Whether the camera balances the colours.
    virtual CDoubleNode balanceRatio() = 0;       ///< The gain of the selected colour.
};

/// The camera's identity.
class QX_API IDeviceControl {
public:
    virtual ~IDeviceControl() = default;

    virtual CStringNode deviceUserID() = 0;  ///< The name that the user gives the camera.
    virtual CStringNode deviceVersion() = 0; ///< The version of the device.
};

/// Input and output lines.
class QX_API IDigitalIOControl {
public:
    virtual ~IDigitalIOControl() = default;

    virtual CEnumNode lineSelector() = 0;           ///< The line that the next two refer to.
    virtual CDoubleNode lineDebouncerTimeAbs() = 0; ///< Microseconds that an input must be stable.
    virtual CEnumNode LineSource() = 0;             ///< The signal that drives an output.
    virtual CEnumNode userOutputSelector() = 0;     ///< The user output that the next refers to.
    virtual CBoolNode userOutputValue() = 0;        ///< The level of that output.
};

/// The size and format of the image. Most of it is locked while the camera grabs.
class QX_API IImageFormatControl {
public:
    virtual ~IImageFormatControl() = default;

    virtual CIntNode height() = 0;       ///< Pixels.
    virtual CIntNode width() = 0;        ///< Pixels.
    virtual CIntNode offsetX() = 0;      ///< Pixels from the sensor's left edge.
    virtual CIntNode offsetY() = 0;      ///< Pixels from the sensor's top edge.
    virtual CEnumNode pixelFormat() = 0; ///< The values are those of EPixelType.
    virtual CEnumNode pixelSize() = 0;   ///< Bits per pixel.
    virtual CBoolNode reverseX() = 0;    ///< Mirrors left and right.
    virtual CBoolNode reverseY() = 0;    ///< Mirrors top and bottom.
};

/// The camera's own image processing. Ranges and units are the camera's.
class QX_API IISPControl {
public:
    virtual ~IISPControl() = default;

    virtual CIntNode brightness() = 0;        ///< What automatic exposure and gain aim for.
    virtual CIntNode sharpness() = 0;         ///< The strength of sharpening.
    virtual CBoolNode sharpnessAuto() = 0;    ///< Whether the camera chooses that strength.
    virtual CEnumNode sharpnessEnable() = 0;  ///< Whether sharpening is on: the feature "SharpnessEnabled".
    virtual CIntNode contrast() = 0;          ///< The strength of contrast enhancement.
    virtual CIntNode hue() = 0;               ///< The shift of the colours.
    virtual CIntNode saturation() = 0;        ///< The strength of the colours.
    virtual CIntNode digitalShift() = 0;      ///< The bits by which pixel values are shifted up.
    virtual CIntNode denoising() = 0;         ///< The strength of noise reduction.
    virtual CEnumNode denoisingMode() = 0;    ///< Whether noise reduction is on.
    virtual CEnumNode contrastMode() = 0;     ///< How the contrast threshold is chosen.
    virtual CIntNode contrastThreshold() = 0; ///< The level that parts dark from bright.
};

/// The network settings of a GigE Vision camera. Addresses are dotted texts.
class QX_API ITransportLayerControl {
public:
    virtual ~ITransportLayerControl() = default;

    virtual CIntNode gevSCPD() = 0;                                ///< Clock ticks between stream packets.
    virtual CBoolNode gevCurrentIPConfigurationDHCP() = 0;         ///< Whether it asks DHCP at start-up.
    virtual CBoolNode gevCurrentIPConfigurationPersistentIP() = 0; ///< Whether it starts with the next three.
    virtual CStringNode gevPersistentIPAddress() = 0;              ///< The stored address.
    virtual CStringNode gevPersistentSubnetMask() = 0;             ///< The stored mask.
    virtual CStringNode gevPersistentDefaultGateway() = 0;         ///< The stored gateway.
    virtual CBoolNode gevGVCPHeartbeatDisable() = 0;               ///< Whether control outlasts a silent host.
    virtual CEnumNode gevGVSPExtendedIDMode() = 0;                 ///< Whether block ids have 64 bits.
};

using IAcquisitionControlPtr = Memory::TSharedPtr<IAcquisitionControl>;
using IAnalogControlPtr = Memory::TSharedPtr<IAnalogControl>;
using IDeviceControlPtr = Memory::TSharedPtr<IDeviceControl>;
using IDigitalIOControlPtr = Memory::TSharedPtr<IDigitalIOControl>;
using IImageFormatControlPtr = Memory::TSharedPtr<IImageFormatControl>;
using IISPControlPtr = Memory::TSharedPtr<IISPControl>;
using ITransportLayerControlPtr = Memory::TSharedPtr<ITransportLayerControl>;

} // namespace Korva::GenICam
