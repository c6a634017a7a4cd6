// The integrated camera's own configuration file: ten common features under the root "common_attribute", read and
// written through the camera's shortcuts. Numbers are spelled the same under every locale.

#include "model/integrated/Failure.h"
#include "model/integrated/IntegratedCameraImpl.h"

#include <pugixml.hpp>

#include <cctype>
#include <charconv>
#include <optional>
#include <string_view>

namespace Korva::GenICam {

using Impl = CIntegratedCamera::Impl;

namespace {

constexpr char RootName[] = "common_attribute";

/// One feature of the file. `save` gives its text, or nothing when the save is to stop.
struct Element {
    const char* name;
    std::optional<std::string> (*save)(Impl& camera);
    bool (*load)(Impl& camera, const pugi::xml_text& text);
};

/// The low 32 bits, as a signed decimal: what a failed read gives, -1, stays -1.
std::string integerText(int64_t value)
{
    char text[16];
    const auto end = std::to_chars(text, text + sizeof text, static_cast<int32_t>(value)).ptr;
    return {text, end};
}

/// Six digits after the point.
std::string decimalText(double value)
{
    char text[400]; // the longest double in fixed notation
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6).ptr;
    return {text, end};
}

/// A decimal number, with a point whatever the locale; 0 when the text holds none.
double decimalOf(const pugi::xml_text& text)
{
    std::string_view digits = text.get();
    while (!digits.empty() && std::isspace(static_cast<unsigned char>(digits.front())))
        digits.remove_prefix(1);
    if (digits.starts_with('+'))
        digits.remove_prefix(1);
    double value = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return value;
}

template <int64_t (Impl::*Get)(), bool (Impl::*Set)(int64_t)>
constexpr Element integer(const char* name)
{
    return {name, [](Impl& camera) -> std::optional<std::string> { return integerText((camera.*Get)()); },
            [](Impl& camera, const pugi::xml_text& text) { return (camera.*Set)(text.as_llong(0)); }};
}

template <bool (Impl::*Get)(double&), bool (Impl::*Set)(double)>
constexpr Element decimal(const char* name)
{
    const auto save = [](Impl& camera) -> std::optional<std::string> {
        double value = 0;
        if (!(camera.*Get)(value))
            return std::nullopt; // with the shortcut's own error
        return decimalText(value);
    };
    return {name, save, [](Impl& camera, const pugi::xml_text& text) { return (camera.*Set)(decimalOf(text)); }};
}

template <bool (Impl::*Get)(), bool (Impl::*Set)(bool)>
constexpr Element flag(const char* name)
{
    return {name, [](Impl& camera) -> std::optional<std::string> { return (camera.*Get)() ? "true" : "false"; },
            [](Impl& camera, const pugi::xml_text& text) { return (camera.*Set)(text.as_bool(false)); }};
}

constexpr Element UserId = {
    "DeviceUserID",
    [](Impl& camera) -> std::optional<std::string> { return camera.getDeviceUserID(); },
    [](Impl& camera, const pugi::xml_text& text) { return camera.setDeviceUserID(text.as_string("")); },
};

// The order of a saved file.
constexpr Element Elements[] = {
    UserId,
    integer<&Impl::getWidth, &Impl::setWidth>("Width"),
    integer<&Impl::getHeight, &Impl::setHeight>("Height"),
    integer<&Impl::getBrightness, &Impl::setBrightness>("Brightness"),
    integer<&Impl::getContrast, &Impl::setContrast>("Contrast"),
    decimal<&Impl::getGain, &Impl::setGain>("GainRaw"),
    decimal<&Impl::getExposureTime, &Impl::setExposureTime>("ExposureTime"),
    decimal<&Impl::getGamma, &Impl::setGamma>("Gamma"),
    flag<&Impl::getXRevise, &Impl::setXRevise>("ReverseX"),
    flag<&Impl::getYRevise, &Impl::setYRevise>("ReverseY"),
};

const Element* elementNamed(std::string_view name)
{
    for (const Element& element : Elements) {
        if (name == element.name)
            return &element;
    }
    return nullptr;
}

} // namespace

bool Impl::saveConfigFile(const char* path)
{
    if (!path)
        return record(IntegratedFailure::InvalidParameter);
    if (!isOpen())
        return record(IntegratedFailure::NotOpened);

    pugi::xml_document document;
    pugi::xml_node root = document.append_child(RootName);
    if (root.empty())
        return record(IntegratedFailure::CreateXml);
    for (const Element& element : Elements) {
        pugi::xml_node node = root.append_child(element.name);
        if (node.empty())
            return record(IntegratedFailure::CreateXml);
        const std::optional<std::string> text = element.save(*this);
        if (!text)
            return false;
        // As text: a name such as "a<b&c" is escaped, not parsed.
        if (!text->empty())
            node.text().set(text->c_str());
    }

    if (!document.save_file(path, "\t", pugi::format_indent, pugi::encoding_auto)) {
        QX_LOG_ERROR("cannot write the file [%s]", path);
        return record(IntegratedFailure::CreateXml);
    }
    return true;
}

bool Impl::loadConfigFile(const char* path)
{
    if (!path)
        return record(IntegratedFailure::InvalidParameter);
    if (!isOpen())
        return record(IntegratedFailure::NotOpened);

    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_file(path, pugi::parse_default, pugi::encoding_auto);
    if (parsed.status == pugi::status_file_not_found)
        return record(IntegratedFailure::NoConfigFile);
    // A file that is cut short or damaged is refused whole, before any feature is set.
    if (!parsed) {
        QX_LOG_ERROR("[%s] at byte %td: %s", path, parsed.offset, parsed.description());
        return record(IntegratedFailure::ConfigFormat);
    }
    const pugi::xml_node root = document.document_element();
    if (std::string_view(root.name()) != RootName)
        return record(IntegratedFailure::ConfigFormat);

    for (pugi::xml_node node = root.first_child(); !node.empty(); node = node.next_sibling()) {
        const Element* element = elementNamed(node.name());
        if (!element)
            return record(IntegratedFailure::NotCommonAttribute);
        if (!element->load(*this, node.text()))
            return record(IntegratedFailure::LoadAttribute);
    }
    return true;
}

} // namespace Korva::GenICam
