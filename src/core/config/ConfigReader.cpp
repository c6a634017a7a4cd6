#include "core/config/ConfigReader.h"

#include "core/config/ConfigDocument.h"
#include "core/config/FeatureText.h"
#include "log/Log.h"

#include <tinyxml.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

namespace Korva::GenICam {

namespace {

/// A feature may become writable, or its value allowed, only through one that comes later in the file.
constexpr int Passes = 2;

constexpr std::string_view PersistentIpFeatures[] = {"GevPersistentIPAddress", "GevPersistentSubnetMask",
                                                     "GevPersistentDefaultGateway"};

/// These follow the switch of their automatic control, which takes the camera a moment.
constexpr std::string_view SettlingFeatures[] = {"BalanceRatio", "ExposureTime"};
constexpr std::chrono::milliseconds SettlingTime{10};

} // namespace

bool ConfigReader::load(const TiXmlElement& property, bool applyPersistentIp)
{
    m_applyPersistentIp = applyPersistentIp;
    m_sequencer.beginLoad(property);
    for (int pass = 0; pass < Passes; ++pass) {
        for (Scaling& scaling : m_scalings)
            scaling.awaitsSize = m_sequencer.isHandled();
        if (!setXmlNodeToDevice(property, false))
            return false;
    }
    m_sequencer.finish();
    return m_features.isConnected();
}

bool ConfigReader::setXmlNodeToDevice(const TiXmlElement& parent, bool misselected)
{
    const std::string_view selector = parent.ValueStr() == ConfigTag::Group ? selectorOf(&parent) : "";
    for (const auto* element = parent.FirstChildElement(); element; element = element->NextSiblingElement()) {
        if (!m_features.isConnected())
            return false;
        if (element->FirstChildElement()) {
            if (!setXmlNodeToDevice(*element, misselected))
                return false;
            continue;
        }

        const std::string& name = element->ValueStr();
        const std::string text = elementText(*element);
        if (text.empty() || isPassedOver(name))
            continue;
        if (misselected)
            reportFailed(name, text);
        else if (!applyFeature(name, text) && name == selector)
            misselected = holdsOtherValue(name, text);
    }
    return true;
}

bool ConfigReader::isPassedOver(std::string_view name) const
{
    return name == "GevSCPHostPort" || (!m_applyPersistentIp && std::ranges::count(PersistentIpFeatures, name) > 0);
}

bool ConfigReader::applyFeature(const std::string& name, const std::string& text)
{
    if (holdBackScaling(name, text))
        return true;
    const std::optional<std::string> value = m_sequencer.textToLoad(name, text);
    if (!value)
        return true;

    const bool endsSet = name == SetSelector && m_sequencer.isHandled();
    if (writeFeature(name, *value) && (!endsSet || m_sequencer.storeSet()))
        return true;
    reportFailed(name, *value);
    return false;
}

bool ConfigReader::holdsOtherValue(const std::string& selector, const std::string& text) const
{
    const std::string present = valueToText(m_features[selector]);
    return !present.empty() && textToInteger(present) != textToInteger(text);
}

bool ConfigReader::holdBackScaling(std::string_view name, const std::string& text)
{
    const auto scaling = std::ranges::find(m_scalings, name, &Scaling::name);
    if (scaling == m_scalings.end() || !scaling->awaitsSize)
        return false;
    scaling->heldBack = static_cast<int32_t>(textToInteger(text));
    return true;
}

bool ConfigReader::writeFeature(const std::string& name, const std::string& text)
{
    const CInternalParameterNode node = m_features[name];
    if (!isWriteable(node))
        return false;

    if (std::ranges::count(SettlingFeatures, name) > 0)
        std::this_thread::sleep_for(SettlingTime);
    if (const auto extent = std::ranges::find(Extents, name, &Extent::offset); extent != Extents.end())
        m_offsets[extent->offset] = textToInteger(text);

    m_features.makeRoomFor(name);
    const bool written = textToValue(node, text);
    followSize(name);
    return written;
}

void ConfigReader::followSize(std::string_view name)
{
    if (const auto extent = std::ranges::find(Extents, name, &Extent::size); extent != Extents.end())
        m_features.moveOffset(extent->offset, m_offsets[extent->offset]);

    const auto scaling = std::ranges::find(m_scalings, name, &Scaling::size);
    if (scaling == m_scalings.end() || !std::exchange(scaling->awaitsSize, false) || !scaling->heldBack)
        return;
    CInternalParameterNode node = m_features[scaling->name];
    if (isWriteable(node) && !node.setIntValue(*scaling->heldBack))
        reportFailed(scaling->name, std::to_string(*scaling->heldBack));
}

void ConfigReader::reportFailed(std::string_view name, const std::string& text)
{
    if (std::ranges::find(m_failedParams, name) == m_failedParams.end())
        m_failedParams.emplace_back(name);
    QX_LOG_ERROR("set param[%s] failed, param value[%s]", std::string(name).c_str(), text.c_str());
}

} // namespace Korva::GenICam
