#include "core/config/ConfigDocument.h"

#include "foundation/utils/Text.h"

#include <tinyxml.h>

namespace Korva::GenICam {

namespace {

void collectValues(const TiXmlElement& element, std::string_view feature, std::vector<std::string>& values)
{
    if (!element.FirstChildElement() && element.ValueStr() == feature)
        values.push_back(elementText(element));
    for (const auto* child = element.FirstChildElement(); child; child = child->NextSiblingElement())
        collectValues(*child, feature, values);
}

} // namespace

const TiXmlElement* findElementByName(const TiXmlNode& parent, std::string_view name)
{
    for (const auto* child = parent.FirstChildElement(); child; child = child->NextSiblingElement()) {
        if (const auto* found = child->ValueStr() == name ? child : findElementByName(*child, name))
            return found;
    }
    return nullptr;
}

std::string elementText(const TiXmlElement& element)
{
    return std::string(textOf(element.GetText()));
}

std::vector<std::string> getParaValueByXmlNode(const TiXmlElement& element, std::string_view feature)
{
    std::vector<std::string> values;
    collectValues(element, feature, values);
    return values;
}

std::string getFirstParaValueByXmlNode(const TiXmlElement& element, std::string_view feature)
{
    for (const std::string& value : getParaValueByXmlNode(element, feature)) {
        if (!value.empty())
            return value;
    }
    return {};
}

} // namespace Korva::GenICam
