// What the GenTL stream does for the CoaXPress frame grabbers of other makers, which it knows by the texts of the
// producer interface: the preliminary start, the tap geometry, and the power-over-CoaXPress features.
#include "log/Log.h"
#include "transport/gentl/GenTLDevice.h"
#include "transport/gentl/GenTLInterface.h"
#include "transport/gentl/GenTLLists.h"
#include "transport/gentl/GenTLStream.h"

#include <cinttypes>

namespace Korva::KRGenTL {
namespace {

constexpr char TwoZoneGeometry[] = "Geometry_1X_2YE";
constexpr char SingleZoneGeometry[] = "Geometry_1X_1Y";

bool contains(const std::string& text, std::string_view part)
{
    return text.find(part) != std::string::npos;
}

// The search is case-sensitive, hence the two spellings; "EURESYS" would not match. Either text is
// enough, the interface id or the vendor.
bool isEuresys(const std::string& id, const std::string& vendor)
{
    for (const std::string* text : {&id, &vendor}) {
        if (contains(*text, "Euresys") || contains(*text, "euresys"))
            return true;
    }
    return false;
}

bool isMatrox(const std::string& id, const std::string& vendor)
{
    for (const std::string* text : {&id, &vendor}) {
        if (contains(*text, "Matrox") || contains(*text, "matrox"))
            return true;
    }
    // Looked for in the interface id only, not in the vendor's name.
    return contains(id, "Flex");
}

// Groups the features by the access they allow: Current and Voltage are read as doubles, Selector
// is read and written as an integer, Command is only executed. None stands for any other name,
// which the accessors refuse.
enum class PowerFeature { None, Current, Voltage, Selector, Command };

PowerFeature powerFeatureOf(const std::string& name)
{
    if (name == "CxpPoCxpCurrent")
        return PowerFeature::Current;
    if (name == "CxpPoCxpVoltage")
        return PowerFeature::Voltage;
    if (name == "CxpPoCxpHostConnectionSelector")
        return PowerFeature::Selector;
    if (name == "CxpPoCxpTurnOff" || name == "CxpPoCxpAuto")
        return PowerFeature::Command;
    return PowerFeature::None;
}

bool refuse(const std::string& name)
{
    QX_LOG_ERROR("paramName(%s) is not support.", name.c_str());
    return false;
}

// Bytes of one line, from the stream port's own Width and its PixelSize in bits. A width of 4096
// at 10 bits gives 4096 * 10 / 8 = 5120; dividing first would cut 10 / 8 down to 1. The caller
// holds m_streamPortMutex.
int64_t lineWidthOf(CGenTLProtocolAdapter& streamPort)
{
    int64_t width = 0, pixelSize = 0;
    streamPort.getIntegerParamValue("Width", width);
    QX_LOG_TRACE("streamWidth:[%" PRId64 "]", width);
    streamPort.getIntegerParamValue("PixelSize", pixelSize);
    QX_LOG_TRACE("streamPixelSize:[%" PRId64 "]", pixelSize);
    return width * pixelSize / 8;
}

} // namespace

// A device whose record has no transport type counts as CoaXPress.
bool CGenTLStream::isCoaXPressDevice() const
{
    const std::string* type = m_deviceInfo.find(GenTLKey::TLType);
    return type == nullptr || *type == "CXP";
}

// Uses m_pInterface without a check, so grabberCheck() must have returned empty first. The texts
// are copied because the pointers lead into the local record.
std::pair<std::string, std::string> CGenTLStream::grabberTexts() const
{
    CTLInfo info;
    m_pInterface->getInformation(info);
    const std::string* id = info.find(GenTLKey::InterfaceId);
    const std::string* vendor = info.find(GenTLKey::VendorName);
    return {id ? *id : std::string(), vendor ? *vendor : std::string()};
}

// The transport type is tested before the interface, so a device of another kind gets its answer
// even without one. An empty result tells the caller to go on to the texts of the grabber.
std::optional<bool> CGenTLStream::grabberCheck(bool otherDevices)
{
    if (!m_device) {
        QX_LOG_ERROR("device is null");
        return false;
    }
    if (!isCoaXPressDevice())
        return otherDevices;
    if (!m_pInterface) {
        QX_LOG_ERROR("interface is null");
        return false;
    }
    if (dynamic_cast<CGenTLInterface*>(m_pInterface.get()) == nullptr) {
        QX_LOG_ERROR("GenTLInterface is null");
        return false;
    }
    return std::nullopt;
}

bool CGenTLStream::isNeedReStartAcquisition()
{
    // Tests whether there is an answer, not what it is: an answer of false also returns here.
    if (const std::optional<bool> answer = grabberCheck(false))
        return *answer;
    const auto [id, vendor] = grabberTexts();
    if (!isMatrox(id, vendor))
        return true;
    // A Matrox grabber needs the preliminary run only after the image size changed.
    int64_t width = m_width, height = m_height;
    // Width and height start at the stored values, so if the camera is not read they compare equal
    // and no preliminary run is asked for. The height is read only while the width is unchanged,
    // since a different width already settles the answer.
    m_device->withAdapter([&](CGenTLProtocolAdapter& adapter) {
        adapter.getIntegerParamValue("Width", width);
        if (width == m_width)
            adapter.getIntegerParamValue("Height", height);
        return true;
    });
    return width != m_width || height != m_height;
}

// With `apply` false only the flags m_isEuresys and m_isGeometry2YE are brought up to date and
// nothing is written to the stream port. Grabbers of other makers need no settings here and count
// as success.
bool CGenTLStream::setStreamInfo(bool apply)
{
    if (const std::optional<bool> answer = grabberCheck(true))
        return *answer;
    const auto [id, vendor] = grabberTexts();
    if (!isEuresys(id, vendor)) {
        m_isEuresys = false;
        return true;
    }
    m_isEuresys = true;
    std::string geometry;
    // If the camera gives no geometry the text stays empty, which leads to the single-zone branch
    // below.
    m_device->withAdapter(
        [&](CGenTLProtocolAdapter& adapter) { return adapter.getEnumParamValueSymbol("DeviceTapGeometry", geometry); });
    QX_LOG_INFO("deviceDeviceTapGeometry:[%s]", geometry.c_str());

    if (geometry == TwoZoneGeometry) {
        m_isGeometry2YE = true;
        if (!apply)
            return true;
        int64_t first = 0, second = 0;
        // Both ids are read from the camera before the stream port is locked, then copied to the
        // port, so that the two sides agree on the streams of the image.
        m_device->withAdapter([&](CGenTLProtocolAdapter& adapter) {
            adapter.getIntegerParamValue("Image1StreamID", first);
            adapter.getIntegerParamValue("Image2StreamID", second);
            return true;
        });
        QX_LOG_TRACE("deviceImage1StreamID:[%" PRId64 "]", first);
        QX_LOG_TRACE("deviceImage2StreamID:[%" PRId64 "]", second);
        const std::lock_guard lock(m_streamPortMutex);
        if (m_pStreamPortAdapter) {
            CGenTLProtocolAdapter& port = *m_pStreamPortAdapter;
            port.setIntegerParamValue("Image1StreamID", first);
            port.setIntegerParamValue("Image2StreamID", second);
            port.setEnumParamValueBySymbol("DeviceTapGeometry", geometry);
            port.setEnumParamValueBySymbol("StripeArrangement", geometry);
            // Written last, from the width and pixel size that the port itself reports.
            port.setIntegerParamValue("LineWidth", lineWidthOf(port));
        }
        return true;
    }
    m_isGeometry2YE = false;
    if (apply) {
        // The device's mutex comes before the stream port's; code that holds both must keep this
        // order, or two threads can block each other.
        const std::lock_guard deviceLock(m_device->mutex);
        const std::lock_guard lock(m_streamPortMutex);
        if (m_pStreamPortAdapter) {
            m_pStreamPortAdapter->setEnumParamValueBySymbol("DeviceTapGeometry", SingleZoneGeometry);
            m_pStreamPortAdapter->setEnumParamValueBySymbol("StripeArrangement", SingleZoneGeometry);
            // Replaces a line width left from an earlier two-zone setting.
            m_pStreamPortAdapter->setIntegerParamValue("LineWidth", 0);
        }
    }
    return true;
}

// Renews only LineWidth, for a camera in the two-zone geometry; the stream ids and the arrangement
// stay as setStreamInfo() wrote them. It goes by the camera's geometry alone and does not look at
// the maker of the grabber.
void CGenTLStream::applyTapGeometry()
{
    if (!m_device)
        return;
    std::string geometry;
    m_device->withAdapter(
        [&](CGenTLProtocolAdapter& adapter) { return adapter.getEnumParamValueSymbol("DeviceTapGeometry", geometry); });
    if (geometry != TwoZoneGeometry)
        return;
    const std::lock_guard lock(m_streamPortMutex);
    if (!m_pStreamPortAdapter)
        return;
    const int64_t lineWidth = lineWidthOf(*m_pStreamPortAdapter);
    m_pStreamPortAdapter->setIntegerParamValue("LineWidth", lineWidth);
    QX_LOG_INFO("Geometry_1X_2YE setIntegerParamValue deviceDeviceTapGeometry:[%" PRId64 "]", lineWidth);
}

bool CGenTLStream::getDoubleFeatureValue(const Infra::CString& name, double& value)
{
    const std::string feature = name.str();
    const PowerFeature kind = powerFeatureOf(feature);
    if (kind != PowerFeature::Current && kind != PowerFeature::Voltage) {
        // The value is set to 0 on a refusal as well as on a failed read, so the caller never sees
        // an old number.
        value = 0;
        return refuse(feature);
    }
    const std::lock_guard lock(m_interfacePortMutex);
    double read = 0;
    // Without an open interface port the condition stops at the null adapter and the read counts
    // as failed.
    const bool done = m_pInterfacePortAdapter && m_pInterfacePortAdapter->getFloatParamValue(feature, read);
    value = done ? read : 0;
    return done;
}

// No power feature is writable as a double, so every name is refused.
bool CGenTLStream::setDoubleFeatureValue(const Infra::CString& name, double)
{
    return refuse(name.str());
}

bool CGenTLStream::getIntFeatureValue(const Infra::CString& name, uint32_t& value)
{
    const std::string feature = name.str();
    // Unlike the double getter, a refused name leaves the caller's value untouched; only a failed
    // read sets it to 0.
    if (powerFeatureOf(feature) != PowerFeature::Selector)
        return refuse(feature);
    const std::lock_guard lock(m_interfacePortMutex);
    int64_t read = 0;
    const bool done = m_pInterfacePortAdapter && m_pInterfacePortAdapter->getInterfaceEnumParamValue(feature, read);
    value = done ? static_cast<uint32_t>(read) : 0;
    return done;
}

bool CGenTLStream::setIntFeatureValue(const Infra::CString& name, uint32_t value)
{
    const std::string feature = name.str();
    const PowerFeature kind = powerFeatureOf(feature);
    if (kind != PowerFeature::Selector && kind != PowerFeature::Command)
        return refuse(feature);
    const std::lock_guard lock(m_interfacePortMutex);
    if (!m_pInterfacePortAdapter)
        return false;
    // A command is triggered by the call itself and `value` is ignored: writing 0 to
    // "CxpPoCxpTurnOff" executes it just as 1 does.
    if (kind == PowerFeature::Command)
        return m_pInterfacePortAdapter->execute(feature);
    return m_pInterfacePortAdapter->setInterfaceEnumParamValue(feature, value);
}

} // namespace Korva::KRGenTL
