/*
 * Gives typed access to groups of camera features by mapping each accessor to a GenICam feature
 * name. A class joins a public interface to CParamControlBase, whose constructors it inherits and
 * whose requireNode() or createNode() makes the node. Nodes are returned by value and none is
 * stored here, so every call asks the base again. The names are plain strings that the compiler
 * cannot check, so a misspelt one shows up only at run time.
 */
#pragma once

#include "model/ParamControlBase.h"
#include "qxsdk/genicam/FeatureControls.h"

namespace Korva::GenICam {

// Frame and line rates, exposure and triggering. This group goes through requireNode() throughout,
// as CDigitalIOControl does, while the other five use createNode(); keep to the one form when
// adding an accessor to a group.
class CAcquisitionControl final : public IAcquisitionControl, public CParamControlBase {
public:
    using CParamControlBase::CParamControlBase;

    CIntNode acquisitionFrameCount() override { return requireNode<CIntNode>("AcquisitionFrameCount"); }
    CDoubleNode acquisitionFrameRate() override { return requireNode<CDoubleNode>("AcquisitionFrameRate"); }
    CEnumNode acquisitionMode() override { return requireNode<CEnumNode>("AcquisitionMode"); }
    CEnumNode exposureAuto() override { return requireNode<CEnumNode>("ExposureAuto"); }
    CEnumNode exposureMode() override { return requireNode<CEnumNode>("ExposureMode"); }
    CDoubleNode exposureTime() override { return requireNode<CDoubleNode>("ExposureTime"); }
    CEnumNode triggerActivation() override { return requireNode<CEnumNode>("TriggerActivation"); }
    CDoubleNode triggerDelay() override { return requireNode<CDoubleNode>("TriggerDelay"); }
    CEnumNode triggerMode() override { return requireNode<CEnumNode>("TriggerMode"); }
    // By GenICam convention a selector decides which trigger the mode, source, activation and
    // delay apply to, so it is set before them.
    CEnumNode triggerSelector() override { return requireNode<CEnumNode>("TriggerSelector"); }
    CEnumNode triggerSource() override { return requireNode<CEnumNode>("TriggerSource"); }
    // A command node, to be executed, where the accessors around it return values to read or
    // write.
    CCmdNode triggerSoftware() override { return requireNode<CCmdNode>("TriggerSoftware"); }
    // The switch is a feature apart from the rate itself, and the line rate below has the same
    // pairing.
    CBoolNode acquisitionFrameRateEnable() override { return requireNode<CBoolNode>("AcquisitionFrameRateEnable"); }
    CDoubleNode acquisitionLineRate() override { return requireNode<CDoubleNode>("AcquisitionLineRate"); }
    CBoolNode acquisitionLineRateEnable() override { return requireNode<CBoolNode>("AcquisitionLineRateEnable"); }
};

// Black level, gain, gamma and white balance. Two selectors are among them, and each has to be set
// before the value that depends on it is read or written.
class CAnalogControl final : public IAnalogControl, public CParamControlBase {
public:
    using CParamControlBase::CParamControlBase;

    // Chooses the channel that blackLevel() then refers to.
    CEnumNode blackLevelSelector() override { return createNode<CEnumNode>("BlackLevelSelector"); }
    CEnumNode blackLevelAuto() override { return createNode<CEnumNode>("BlackLevelAuto"); }
    CIntNode blackLevel() override { return createNode<CIntNode>("BlackLevel"); }
    CEnumNode gainAuto() override { return createNode<CEnumNode>("GainAuto"); }
    // Handed out as a double node, unlike blackLevel(), which is an integer. The node class has to
    // agree with the type that the camera gives the feature.
    CDoubleNode gainRaw() override { return createNode<CDoubleNode>("GainRaw"); }
    CDoubleNode gamma() override { return createNode<CDoubleNode>("Gamma"); }
    // Chooses the colour channel that balanceRatio() then refers to. To set red and blue, select
    // and write twice.
    CEnumNode balanceRatioSelector() override { return createNode<CEnumNode>("BalanceRatioSelector"); }
    CEnumNode balanceWhiteAuto() override { return createNode<CEnumNode>("BalanceWhiteAuto"); }
    CDoubleNode balanceRatio() override { return createNode<CDoubleNode>("BalanceRatio"); }
};

class CDeviceControl final : public IDeviceControl, public CParamControlBase {
public:
    using CParamControlBase::CParamControlBase;

    CStringNode deviceUserID() override { return createNode<CStringNode>("DeviceUserID"); }
    CStringNode deviceVersion() override { return createNode<CStringNode>("DeviceVersion"); }
};

// Two independent selector groups: the line selector governs the debouncer time and the line
// source, and the user output selector governs the user output value.
class CDigitalIOControl final : public IDigitalIOControl, public CParamControlBase {
public:
    using CParamControlBase::CParamControlBase;

    CEnumNode lineSelector() override { return requireNode<CEnumNode>("LineSelector"); }
    CDoubleNode lineDebouncerTimeAbs() override { return requireNode<CDoubleNode>("LineDebouncerTimeAbs"); }
    // Overrides the interface's own spelling with a capital L, so renaming it here alone would not
    // compile.
    CEnumNode LineSource() override { return requireNode<CEnumNode>("LineSource"); }
    CEnumNode userOutputSelector() override { return requireNode<CEnumNode>("UserOutputSelector"); }
    CBoolNode userOutputValue() override { return requireNode<CBoolNode>("UserOutputValue"); }
};

// Size, position, mirroring and pixel layout of the image. The four geometry values are integers,
// the mirror switches are booleans and the two pixel features are enumerations.
class CImageFormatControl final : public IImageFormatControl, public CParamControlBase {
public:
    using CParamControlBase::CParamControlBase;

    CIntNode height() override { return createNode<CIntNode>("Height"); }
    CIntNode width() override { return createNode<CIntNode>("Width"); }
    CIntNode offsetX() override { return createNode<CIntNode>("OffsetX"); }
    CIntNode offsetY() override { return createNode<CIntNode>("OffsetY"); }
    CEnumNode pixelFormat() override { return createNode<CEnumNode>("PixelFormat"); }
    // An enumeration in GenICam, so its value is an entry to choose and not a plain number of
    // bits.
    CEnumNode pixelSize() override { return createNode<CEnumNode>("PixelSize"); }
    CBoolNode reverseX() override { return createNode<CBoolNode>("ReverseX"); }
    CBoolNode reverseY() override { return createNode<CBoolNode>("ReverseY"); }
};

// Image processing settings, where a numeric value may come with a separate mode or switch, as
// denoising() does with denoisingMode().
class CISPControl final : public IISPControl, public CParamControlBase {
public:
    using CParamControlBase::CParamControlBase;

    CIntNode brightness() override { return createNode<CIntNode>("Brightness"); }
    CIntNode sharpness() override { return createNode<CIntNode>("Sharpness"); }
    CBoolNode sharpnessAuto() override { return createNode<CBoolNode>("SharpnessAuto"); }
    // The feature name ends in a "d" that the method name lacks. It is an enumeration, although
    // sharpnessAuto() beside it is a boolean.
    CEnumNode sharpnessEnable() override { return createNode<CEnumNode>("SharpnessEnabled"); }
    CIntNode contrast() override { return createNode<CIntNode>("Contrast"); }
    CIntNode hue() override { return createNode<CIntNode>("Hue"); }
    CIntNode saturation() override { return createNode<CIntNode>("Saturation"); }
    CIntNode digitalShift() override { return createNode<CIntNode>("DigitalShift"); }
    CIntNode denoising() override { return createNode<CIntNode>("Denoising"); }
    CEnumNode denoisingMode() override { return createNode<CEnumNode>("DenoisingMode"); }
    CEnumNode contrastMode() override { return createNode<CEnumNode>("ContrastMode"); }
    CIntNode contrastThreshold() override { return createNode<CIntNode>("ContrastThreshold"); }
};

// Network settings of a GigE Vision camera. Two booleans switch the ways of getting an IP
// configuration, and three string nodes hold the persistent one.
class CTransportLayerControl final : public ITransportLayerControl, public CParamControlBase {
public:
    using CParamControlBase::CParamControlBase;

    CIntNode gevSCPD() override { return createNode<CIntNode>("GevSCPD"); }
    CBoolNode gevCurrentIPConfigurationDHCP() override
    {
        return createNode<CBoolNode>("GevCurrentIPConfigurationDHCP");
    }
    CBoolNode gevCurrentIPConfigurationPersistentIP() override
    {
        return createNode<CBoolNode>("GevCurrentIPConfigurationPersistentIP");
    }
    // Address, mask and gateway are handed out as string nodes, so callers deal in text and not in
    // integers.
    CStringNode gevPersistentIPAddress() override { return createNode<CStringNode>("GevPersistentIPAddress"); }
    CStringNode gevPersistentSubnetMask() override { return createNode<CStringNode>("GevPersistentSubnetMask"); }
    CStringNode gevPersistentDefaultGateway() override
    {
        return createNode<CStringNode>("GevPersistentDefaultGateway");
    }
    // The sense is inverted: true turns the heartbeat off.
    CBoolNode gevGVCPHeartbeatDisable() override { return createNode<CBoolNode>("GevGVCPHeartbeatDisable"); }
    CEnumNode gevGVSPExtendedIDMode() override { return createNode<CEnumNode>("GevGVSPExtendedIDMode"); }
};

} // namespace Korva::GenICam
