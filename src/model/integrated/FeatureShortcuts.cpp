// The typed shortcuts for the common features of a camera, one row each.

#include "model/integrated/Shortcuts.h"

namespace Korva::GenICam {

using DUzEre::CallSite;
using DUzEre::priorityError;
using Acquisition = IAcquisitionControl;
using Analog = IAnalogControl;
using DigitalIO = IDigitalIOControl;
using ImageFormat = IImageFormatControl;
using Isp = IISPControl;

/// What a direct write that failed logs, with the place of the shortcut.
#define FAILURE_LINE(...) [=](CallSite site) { QX_LOG_AT(site, priorityError, __VA_ARGS__); }

namespace {

// In these tables the number is the enum value and the text is the camera's symbol. TriggerModes
// and ExtendedIdModes share these two rows, so a change for one changes the other.
constexpr SymbolEntry<int32_t> OffOnRows[] = {{0, "Off"}, {1, "On"}};
constexpr SymbolEntry<int32_t> TriggerActivationRows[] = {{0, "RisingEdge"}, {1, "FallingEdge"}};
constexpr SymbolEntry<int32_t> TriggerSelectorRows[] = {{0, "FrameStart"}, {1, "AcquisitionStart"}, {2, "LineStart"}};
// Software takes 0 and there is no Line0 here. LineRows puts Line0 at 0, so the two tables agree
// on 1 to 6: the number 3 is Line3 in both.
constexpr SymbolEntry<int32_t> TriggerSourceRows[] = {{0, "Software"}, {1, "Line1"}, {2, "Line2"}, {3, "Line3"},
                                                      {4, "Line4"},    {5, "Line5"}, {6, "Line6"}};
constexpr SymbolEntry<int32_t> LineRows[] = {{0, "Line0"}, {1, "Line1"}, {2, "Line2"}, {3, "Line3"},
                                             {4, "Line4"}, {5, "Line5"}, {6, "Line6"}};
constexpr SymbolEntry<int32_t> LineSourceRows[] = {{0, "ExposureActive"},         {1, "FrameTriggerWait"},
                                                   {2, "Timer0Active"},           {3, "UserOutput0"},
                                                   {4, "AcquisitionTriggerWait"}, {5, "LightTrigger"}};
constexpr SymbolEntry<int32_t> UserOutputRows[] = {
    {0, "UserOutput0"}, {1, "UserOutput1"}, {2, "UserOutput2"}, {3, "UserOutput3"}, {4, "UserOutput4"}};
constexpr SymbolEntry<int32_t> BalanceRatioRows[] = {{0, "Red"}, {1, "Green"}, {2, "Blue"}};

// The GigE Vision codes of EPixelType.
constexpr SymbolEntry<uint64_t> PixelFormatRows[] = {
    {0x01010037, "Mono1p"},          {0x01020038, "Mono2p"},          {0x01040039, "Mono4p"},
    {0x01080001, "Mono8"},           {0x01080002, "Mono8S"},          {0x01100003, "Mono10"},
    {0x010C0004, "Mono10Packed"},    {0x01100005, "Mono12"},          {0x010C0006, "Mono12Packed"},
    {0x01100025, "Mono14"},          {0x01100007, "Mono16"},          {0x01080008, "BayerGR8"},
    {0x01080009, "BayerRG8"},        {0x0108000A, "BayerGB8"},        {0x0108000B, "BayerBG8"},
    {0x0110000C, "BayerGR10"},       {0x0110000D, "BayerRG10"},       {0x0110000E, "BayerGB10"},
    {0x0110000F, "BayerBG10"},       {0x01100010, "BayerGR12"},       {0x01100011, "BayerRG12"},
    {0x01100012, "BayerGB12"},       {0x01100013, "BayerBG12"},       {0x010C0026, "BayerGR10Packed"},
    {0x010C0027, "BayerRG10Packed"}, {0x010C0028, "BayerGB10Packed"}, {0x010C0029, "BayerBG10Packed"},
    {0x010C002A, "BayerGR12Packed"}, {0x010C002B, "BayerRG12Packed"}, {0x010C002C, "BayerGB12Packed"},
    {0x010C002D, "BayerBG12Packed"}, {0x0110002E, "BayerGR16"},       {0x0110002F, "BayerRG16"},
    {0x01100030, "BayerGB16"},       {0x01100031, "BayerBG16"},       {0x012000FF, "Mono1c"},
    {0x02180014, "RGB8Packed"},      {0x02180015, "BGR8Packed"},      {0x02200016, "RGBA8Packed"},
    {0x02200017, "BGRA8Packed"},     {0x02300018, "RGB10Packed"},     {0x02300019, "BGR10Packed"},
    {0x0230001A, "RGB12Packed"},     {0x0230001B, "BGR12Packed"},     {0x020C001E, "YUV411Packed"},
    {0x0210001F, "YUV422Packed"},    {0x02180021, "RGB8Planar"},      {0x02300022, "RGB10Planar"},
    {0x02300023, "RGB12Planar"},     {0x02300024, "RGB16Planar"},
};
// Adding or dropping a row fails the build until the count is changed too. Without this, a lost
// row would go unnoticed, since setPixelFormat treats a code without a row as success.
static_assert(std::size(PixelFormatRows) == 50);

constexpr SymbolTable<int32_t> TriggerModes(OffOnRows), TriggerActivations(TriggerActivationRows),
    TriggerSelectors(TriggerSelectorRows), TriggerSources(TriggerSourceRows), Lines(LineRows),
    LineSources(LineSourceRows), UserOutputs(UserOutputRows), ExtendedIdModes(OffOnRows),
    BalanceRatios(BalanceRatioRows);
constexpr SymbolTable<uint64_t> PixelFormats(PixelFormatRows);

/// For a value that a table of optional entries lacks: success, and nothing written.
constexpr bool MissingIsSkipped = true;

// Makes the action that sets a node to one value, which is copied into the lambda. Callers name
// Node, since it cannot be deduced from the value.
template <class Node, class Value>
auto writeValue(Value value)
{
    return [value](Node& node) { return node.setValue(value); };
}

} // namespace

// Always false, so that callers can return it after a failed access. The order of the two records
// matters, because the later one stays the thread's last error: 0x10000000 on an open camera,
// 0x10000006 on a closed one.
bool CIntegratedCamera::Impl::failedAccess(CallSite site)
{
    record(IntegratedFailure::Unknown, site);
    if (!isOpen())
        record(IntegratedFailure::NotOpened, site);
    return false;
}

// Acquisition and trigger.

bool CIntegratedCamera::Impl::getAcquisitionFrameRate(double& frameRate)
{
    return read(&Acquisition::acquisitionFrameRate, frameRate);
}

bool CIntegratedCamera::Impl::getAcquisitionLineRate(double& lineRate)
{
    return read(&Acquisition::acquisitionLineRate, lineRate);
}

bool CIntegratedCamera::Impl::getExposureTime(double& exposureTime)
{
    return read(&Acquisition::exposureTime, exposureTime);
}

bool CIntegratedCamera::Impl::setExposureTime(double exposureTime)
{
    return write(&Acquisition::exposureTime, exposureTime);
}

// Writes the switch alone. setAcquisitionFrameRate leaves the switch on when it succeeds, so this
// is the way to turn it off again.
bool CIntegratedCamera::Impl::setAcquisitionFrameRateEnable(bool enable)
{
    return write(&Acquisition::acquisitionFrameRateEnable, enable);
}

bool CIntegratedCamera::Impl::setAcquisitionLineRateEnable(bool enable)
{
    return write(&Acquisition::acquisitionLineRateEnable, enable);
}

bool CIntegratedCamera::Impl::setAcquisitionFrameRate(double frameRate)
{
    return setRate(&Acquisition::acquisitionFrameRateEnable, &Acquisition::acquisitionFrameRate, frameRate);
}

bool CIntegratedCamera::Impl::setAcquisitionLineRate(double lineRate)
{
    return setRate(&Acquisition::acquisitionLineRateEnable, &Acquisition::acquisitionLineRate, lineRate);
}

// Turns the enable switch on and then writes the rate, so the two member pointers must name nodes
// that belong together. On success the switch stays on. When the rate is refused, the switch gets
// back the state read before: if it was off, it is off again, provided that write succeeds.
bool CIntegratedCamera::Impl::setRate(CBoolNode (Acquisition::*enable)(), CDoubleNode (Acquisition::*rate)(),
                                      double value, CallSite site)
{
    Acquisition* acquisition = reachable<Acquisition>(site);
    if (!acquisition)
        return false;
    CBoolNode enableNode = ((*acquisition).*enable)();
    CDoubleNode rateNode = ((*acquisition).*rate)();
    // Both nodes are checked before the first write, so a camera that lacks the rate feature does
    // not end up with its switch turned on.
    if (!enableNode.isValid() || !rateNode.isValid())
        return record(IntegratedFailure::InvalidAttribute, site);

    bool wasEnabled = false;
    // The old state is read first, and a failed read stops here, since there would be nothing to
    // restore.
    if (!enableNode.getValue(wasEnabled) || !enableNode.setValue(true))
        return failedAccess(site);
    if (rateNode.setValue(value))
        return true;
    failedAccess(site);
    enableNode.setValue(wasEnabled); // the rate's error stays the one to report
    return false;
}

// Lets the camera run freely: continuous acquisition, with each trigger that it lists turned off.
// A refused write is logged and ends the call with false, and the earlier writes stay in force.
bool CIntegratedCamera::Impl::setContinuousModeOn()
{
    if (!isOpen())
        return record(IntegratedFailure::NotOpened);
    const auto& acquisition = control<Acquisition>();
    if (!acquisition)
        return record(IntegratedFailure::InvalidParameter);

    if (!acquisition->acquisitionMode().setValueBySymbol("Continuous")) {
        QX_LOG_ERROR("set acquisition Mode failed, mode:[%s].", "Continuous");
        return false;
    }
    // The trigger mode belongs to the selected trigger, so the selector is written before each
    // Off. With FrameStart and LineStart listed, the writes are FrameStart, Off, LineStart, Off,
    // and the selector stays on LineStart. An empty list counts as success.
    for (const Infra::CString& selector : acquisition->triggerSelector().getEnumSymbolList()) {
        if (!acquisition->triggerSelector().setValueBySymbol(selector)) {
            QX_LOG_ERROR("set trigger selector failed. name:[%s].", selector.c_str());
            return false;
        }
        if (!acquisition->triggerMode().setValueBySymbol("Off")) {
            QX_LOG_ERROR("set trigger mode failed! mode:[%s]", "Off");
            return false;
        }
    }
    return true;
}

bool CIntegratedCamera::Impl::executeSoftTriggerCmd()
{
    // The arguments are the member that gives the node, the action on it and the line to log on
    // failure. The trigger setters below follow the same pattern.
    return direct(
        &Acquisition::triggerSoftware, [](CCmdNode& node) { return node.execute(); },
        FAILURE_LINE("Software Trigger is failed."));
}

bool CIntegratedCamera::Impl::setTriggerSelector(ETriggerSelector selector)
{
    // int32_t is named so that the enum converts to the key type of the table. MissingIsSkipped is
    // not passed, unlike in the line and user output setters.
    return direct(&Acquisition::triggerSelector, writeSymbol<int32_t>(TriggerSelectors, selector),
                  FAILURE_LINE("TriggerSelector set failed."));
}

bool CIntegratedCamera::Impl::setTriggerMode(ETriggerMode mode)
{
    return direct(&Acquisition::triggerMode, writeSymbol<int32_t>(TriggerModes, mode),
                  FAILURE_LINE("TriggerMode set failed."));
}

bool CIntegratedCamera::Impl::setTriggerSource(ETriggerSource source)
{
    return direct(&Acquisition::triggerSource, writeSymbol<int32_t>(TriggerSources, source),
                  FAILURE_LINE("TriggerSource set failed, triggerSource:%d.", static_cast<int>(source)));
}

bool CIntegratedCamera::Impl::setTriggerActivation(ETriggerActivation activation)
{
    return direct(&Acquisition::triggerActivation, writeSymbol<int32_t>(TriggerActivations, activation),
                  FAILURE_LINE("TriggerActivation set failed, triggerActivation:%d.", static_cast<int>(activation)));
}

bool CIntegratedCamera::Impl::setTriggerDelay(double delay)
{
    return direct(&Acquisition::triggerDelay, writeValue<CDoubleNode>(delay),
                  FAILURE_LINE("TriggerDelay set failed, triggerDalay:%lf.", delay));
}

// Image format.

int64_t CIntegratedCamera::Impl::getWidth()
{
    int64_t width = 0;
    // The result has no separate failure flag, so -1 stands for one. saveConfigFile writes that -1
    // as text and goes on, whereas a failed read of gain, exposure time or gamma stops the save.
    return read(&ImageFormat::width, width) ? width : -1;
}

bool CIntegratedCamera::Impl::setWidth(int64_t width)
{
    return write(&ImageFormat::width, width);
}

int64_t CIntegratedCamera::Impl::getHeight()
{
    int64_t height = 0;
    return read(&ImageFormat::height, height) ? height : -1;
}

bool CIntegratedCamera::Impl::setHeight(int64_t height)
{
    return write(&ImageFormat::height, height);
}

bool CIntegratedCamera::Impl::getOffsetX(int64_t& offsetX)
{
    return read(&ImageFormat::offsetX, offsetX);
}

bool CIntegratedCamera::Impl::setOffsetX(int64_t offsetX)
{
    return write(&ImageFormat::offsetX, offsetX);
}

bool CIntegratedCamera::Impl::getOffsetY(int64_t& offsetY)
{
    return read(&ImageFormat::offsetY, offsetY);
}

bool CIntegratedCamera::Impl::setOffsetY(int64_t offsetY)
{
    return write(&ImageFormat::offsetY, offsetY);
}

// Writes the region as four separate nodes, all of which must be valid before the first write. The
// arrays of nodes and values are matched by position and must keep the same order.
bool CIntegratedCamera::Impl::setROI(int64_t offsetX, int64_t offsetY, int64_t width, int64_t height)
{
    ImageFormat* format = reachable<ImageFormat>(CallSite());
    if (!format)
        return false;
    CIntNode nodes[] = {format->offsetX(), format->offsetY(), format->width(), format->height()};
    if (!std::ranges::all_of(nodes, &CIntNode::isValid))
        return record(IntegratedFailure::InvalidAttribute);

    // Every write is made, so that a region that shrinks and moves at once gets as near as it can.
    const int64_t values[] = {offsetX, offsetY, width, height};
    // Take a camera that keeps offset plus width within 1920, now at offset 0 and width 1920, and
    // a call for offset 960 and width 960. The offset is refused, since 960 + 1920 is too much,
    // the width is still written, and the call returns false. setValue stands left of && so that
    // an earlier refusal does not skip it.
    bool written = true;
    for (size_t i = 0; i < std::size(nodes); ++i)
        written = nodes[i].setValue(values[i]) && written;
    return written || failedAccess(CallSite());
}

bool CIntegratedCamera::Impl::getPixelFormat(uint64_t& pixelFormat)
{
    // Translates the camera's symbol into its code, for example Mono8 into 0x01080001.
    return guarded(&ImageFormat::pixelFormat, readSymbol(PixelFormats, pixelFormat));
}

bool CIntegratedCamera::Impl::setPixelFormat(uint64_t pixelFormat)
{
    // A code without a row counts as success and nothing is written, so true does not prove that
    // the format changed.
    return guarded(&ImageFormat::pixelFormat, writeSymbol(PixelFormats, pixelFormat, MissingIsSkipped));
}

bool CIntegratedCamera::Impl::getPixelSize(Infra::CString& pixelSize)
{
    return guarded(&ImageFormat::pixelSize, [&](CEnumNode& node) { return node.getValueSymbol(pixelSize); });
}

bool CIntegratedCamera::Impl::getXRevise()
{
    bool reverse = false;
    // The result of the read is dropped, so the initial false also stands for a read that fails
    // without giving a value. getYRevise does the same.
    read(&ImageFormat::reverseX, reverse);
    return reverse;
}

bool CIntegratedCamera::Impl::setXRevise(bool reverse)
{
    return write(&ImageFormat::reverseX, reverse);
}

bool CIntegratedCamera::Impl::getYRevise()
{
    bool reverse = false;
    read(&ImageFormat::reverseY, reverse);
    return reverse;
}

bool CIntegratedCamera::Impl::setYRevise(bool reverse)
{
    return write(&ImageFormat::reverseY, reverse);
}

// Analog and image processing.

bool CIntegratedCamera::Impl::getGain(double& gain)
{
    return read(&Analog::gainRaw, gain);
}

bool CIntegratedCamera::Impl::setGain(double gain)
{
    return write(&Analog::gainRaw, gain);
}

bool CIntegratedCamera::Impl::getGamma(double& gamma)
{
    return read(&Analog::gamma, gamma);
}

bool CIntegratedCamera::Impl::setGamma(double gamma)
{
    return write(&Analog::gamma, gamma);
}

// Shared by the getter and the setter of a colour's ratio: it selects the colour, then hands the
// ratio node to the given action. A missing control records InvalidParameter, even on a closed
// camera, and a missing node InvalidAttribute; other failures end in failedAccess. The selector
// stays on the colour, even after a read. The ratio argument serves only the log line.
template <class Use>
bool CIntegratedCamera::Impl::balanceRatio(EBalanceRatioType type, double ratio, Use use, CallSite site)
{
    const auto& analog = control<Analog>();
    if (!analog)
        return record(IntegratedFailure::InvalidParameter, site);
    // Types 0 to 2 give Red, Green and Blue; type 3 gives nothing, which skips the selector write
    // and leads to the log line and failedAccess at the end.
    const auto colour = BalanceRatios.symbolOf(type);
    if (isOpen()) {
        CEnumNode selector = analog->balanceRatioSelector();
        if (!selector.isValid())
            return record(IntegratedFailure::InvalidAttribute, site);
        // The ratio belongs to the selected colour, so its node is used only after the selector
        // took the symbol. A refused selector falls through to failedAccess.
        if (colour && selector.setValueBySymbol(Infra::CString(*colour))) {
            CDoubleNode node = analog->balanceRatio();
            if (!node.isValid())
                return record(IntegratedFailure::InvalidAttribute, site);
            return use(node) || failedAccess(site);
        }
    }
    // Said on a closed camera too, which is not reached.
    if (!colour) {
        QX_LOG_AT(site, priorityError, "input balanceRatioType is invalid, balanceRatioType:%d, balanceRatioValue:%lf.",
                  type, ratio);
    }
    return failedAccess(site);
}

bool CIntegratedCamera::Impl::getBalanceRatioSelector(EBalanceRatioType type, double& ratio)
{
    // The lambda captures by reference because it writes the caller's ratio; the second argument
    // is a copy of what the variable held before the read.
    return balanceRatio(type, ratio, [&](CDoubleNode& node) { return node.getValue(ratio); });
}

bool CIntegratedCamera::Impl::setBalanceRatioSelector(EBalanceRatioType type, double ratio)
{
    return balanceRatio(type, ratio, writeValue<CDoubleNode>(ratio));
}

int64_t CIntegratedCamera::Impl::getBrightness()
{
    int64_t brightness = 0;
    // As in getWidth, -1 marks a failed read; getContrast does the same.
    return read(&Isp::brightness, brightness) ? brightness : -1;
}

bool CIntegratedCamera::Impl::setBrightness(int64_t brightness)
{
    return write(&Isp::brightness, brightness);
}

int64_t CIntegratedCamera::Impl::getContrast()
{
    int64_t contrast = 0;
    return read(&Isp::contrast, contrast) ? contrast : -1;
}

bool CIntegratedCamera::Impl::setContrast(int64_t contrast)
{
    return write(&Isp::contrast, contrast);
}

// Digital input and output, and the transport layer.

bool CIntegratedCamera::Impl::getLineSelector(ELineSelector& line)
{
    return guarded(&DigitalIO::lineSelector, readSymbol(Lines, line));
}

bool CIntegratedCamera::Impl::setLineSelector(ELineSelector line)
{
    // A number outside 0 to 6 has no row, so nothing is written and that counts as success. The
    // setters of the line source and the user output selector treat their own tables the same way.
    return guarded(&DigitalIO::lineSelector, writeSymbol<int32_t>(Lines, line, MissingIsSkipped));
}

bool CIntegratedCamera::Impl::getLineSource(ELineSource& source)
{
    return guarded(&DigitalIO::LineSource, readSymbol(LineSources, source));
}

bool CIntegratedCamera::Impl::setLineSource(ELineSource source)
{
    // Applies to the line that the selector points at, so callers choose it with setLineSelector
    // first.
    return guarded(&DigitalIO::LineSource, writeSymbol<int32_t>(LineSources, source, MissingIsSkipped));
}

bool CIntegratedCamera::Impl::getLineDebouncerTimeAbs(double& time)
{
    return read(&DigitalIO::lineDebouncerTimeAbs, time);
}

bool CIntegratedCamera::Impl::setLineDebouncerTimeAbs(double time)
{
    return write(&DigitalIO::lineDebouncerTimeAbs, time);
}

bool CIntegratedCamera::Impl::getUserOutputSelector(EUserOutputSelector& output)
{
    return guarded(&DigitalIO::userOutputSelector, readSymbol(UserOutputs, output));
}

bool CIntegratedCamera::Impl::setUserOutputSelector(EUserOutputSelector output)
{
    // Chooses the output that getUserOutputValue and setUserOutputValue then act on; there are
    // rows for 0 to 4.
    return guarded(&DigitalIO::userOutputSelector, writeSymbol<int32_t>(UserOutputs, output, MissingIsSkipped));
}

bool CIntegratedCamera::Impl::getUserOutputValue(bool& value)
{
    return read(&DigitalIO::userOutputValue, value);
}

bool CIntegratedCamera::Impl::setUserOutputValue(bool value)
{
    return write(&DigitalIO::userOutputValue, value);
}

bool CIntegratedCamera::Impl::getGevGVSPExtendedIDMode(EGevGVSPExtendedIDMode& mode)
{
    return guarded(&ITransportLayerControl::gevGVSPExtendedIDMode, readSymbol(ExtendedIdModes, mode));
}

bool CIntegratedCamera::Impl::setGevGVSPExtendedIDMode(EGevGVSPExtendedIDMode mode)
{
    // 0 writes Off and 1 writes On. MissingIsSkipped is not passed here, as in the trigger
    // setters.
    return guarded(&ITransportLayerControl::gevGVSPExtendedIDMode, writeSymbol<int32_t>(ExtendedIdModes, mode));
}

} // namespace Korva::GenICam
