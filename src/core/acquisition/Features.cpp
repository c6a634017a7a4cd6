/*
 * Reads optional camera features without failing on those that are absent. The typed readers go
 * through read(), which asks hasFeature() before it makes a node; a failure on the way, a null
 * camera included, comes back as an empty optional. A feature that holds 0 thus stays distinct
 * from one that is missing.
 */
#include "core/acquisition/Features.h"

#include "core/camera/CameraImpl.h"

namespace Korva::GenICam {
namespace {

template <typename Value>
std::optional<Value> read(const CameraPtr& camera, const char* name, bool (CInternalParameterNode::*get)(Value&) const)
{
    if (!hasFeature(camera, name))
        return std::nullopt;
    const CInternalParameterNode node(camera, name);
    Value value{};
    return node.isValid() && (node.*get)(value) ? std::optional(value) : std::nullopt;
}

} // namespace

// Asked of the description itself: a node made for a feature that it lacks would report that as a fault.
bool hasFeature(const CameraPtr& camera, const char* name)
{
    const NodeMapPtr nodeMap = camera ? camera->impl().getNodeMap() : nullptr;
    return nodeMap && nodeMap->_GetNode(name) != nullptr;
}

std::optional<int64_t> readInteger(const CameraPtr& camera, const char* name)
{
    return read(camera, name, &CInternalParameterNode::getIntValue);
}

std::optional<uint64_t> readEnumValue(const CameraPtr& camera, const char* name)
{
    return read(camera, name, &CInternalParameterNode::getEnumValue);
}

std::optional<EnumSetting> readEnum(const CameraPtr& camera, const char* name)
{
    const auto value = readEnumValue(camera, name);
    Infra::CString symbol;
    // The symbol is looked up for the value already read, so the two match even if the feature
    // changes in between.
    if (!value || !CInternalParameterNode(camera, name).getEnumSymbolByValue(*value, symbol))
        return std::nullopt;
    return EnumSetting{*value, symbol.str()};
}

std::optional<std::string> readText(const CameraPtr& camera, const char* name)
{
    const auto text = read(camera, name, &CInternalParameterNode::getValueAsString);
    return text ? std::optional(text->str()) : std::nullopt;
}

} // namespace Korva::GenICam
