// The body of a feature: its life, its change notification, and what the description says about it.

#include "core/parameters/ParameterNodeImpl.h"

#include "core/Errors.h"
#include "core/camera/CameraImpl.h"
#include "core/events/EventFactory.h"

#include <algorithm>
#include <array>

namespace Korva::GenICam {

using GenApi::INode;
using Infra::CString;
using CameraPtr = Memory::TSharedPtr<CInternalCamera>;

namespace {

struct FeatureKind {
    GenApi::EInterfaceType interface;
    FeatureTypes::EFeatureType type;
    const char* name;
};

constexpr FeatureKind FeatureKinds[] = {
    {GenApi::intfIInteger, featureTypeInt, "Int"},         {GenApi::intfIFloat, featureTypeFloat, "Float"},
    {GenApi::intfIEnumeration, featureTypeEnum, "Enum"},   {GenApi::intfIBoolean, featureTypeBool, "Bool"},
    {GenApi::intfIString, featureTypeString, "String"},    {GenApi::intfICommand, featureTypeCommand, "Command"},
    {GenApi::intfICategory, featureTypeCategory, "Group"}, {GenApi::intfIRegister, featureTypeRegister, "Reg"},
};

/// The library asks every camera for these, and most have none of them.
constexpr std::string_view OptionalFeatures[] = {"FrameTriggerCount", "FrameTriggerLostCount", "LineTriggerCount",
                                                 "LineTriggerLostCount", "Compress"};

/// What a frame's bytes are laid out by; a grab whose frames may take them from the camera holds them.
constexpr std::string_view GeometryFeatures[] = {"Width", "Height", "PixelFormat"};

FeatureTypes::EFeatureType typeOf(const INode& node)
{
    const auto* kind = std::ranges::find(FeatureKinds, node.GetPrincipalInterfaceType(), &FeatureKind::interface);
    return kind != std::end(FeatureKinds) ? kind->type : featureTypeUnknown;
}

void logMissingFeature(const char* name)
{
    if (std::ranges::count(OptionalFeatures, name) > 0)
        QX_LOG_WARN("device is not support paramName:[%s]", name);
    else
        QX_LOG_ERROR("m_pNode is invalid, paramName:[%s]", name);
}

/// Runs inside the node map's lock. It takes no owner of the camera: were that the last one, the camera would
/// disconnect in here.
void updateCallback(const Memory::TWeakPtr<CInternalCamera>& camera, const Memory::TWeakPtr<CTLDeviceWrap>& device,
                    const INode& node)
{
    if (camera.expired())
        QX_LOG_WARN("camera ptr is invalid");
    else if (node.GetVisibility() != GenApi::Invisible)
        CEventFactory::getInstance()->pushParamUpdate(device, {CString(node.GetName())});
}

FeatureTypes::ERepresent representationByName(const std::string& name)
{
    const auto mentions = [&](const char* word) { return name.find(word) != std::string::npos; };
    if (std::ranges::any_of(std::array{"IP", "Gateway", "SubnetMask", "GevSCDA", "GevMCDA"}, mentions))
        return FeatureTypes::representIpV4Address;
    return mentions("MAC") ? FeatureTypes::representMacAddress : FeatureTypes::representHexNumber;
}

void append(CInternalParameterNode::NodeList& list, const CameraPtr& camera, const INode& node)
{
    list.push_back(Memory::makeShared<CInternalParameterNode>(camera, CString(node.GetName())));
}

} // namespace

CInternalParameterNode::Impl::Impl(const CameraPtr& camera, const char* name)
    : m_camera(camera), m_serialNumber(camera->getSerialNumber()), m_nodeMap(camera->impl().getNodeMap())
{
    if (!m_nodeMap) {
        QX_LOG_ERROR("CNodeMapRefSptr is invalid");
        return;
    }

    reportingExceptions([&] { m_pNode = m_nodeMap->_GetNode(name); });
    if (!m_pNode) {
        logMissingFeature(name);
        return;
    }

    m_type = typeOf(*m_pNode);
    if (m_type != featureTypeCategory) {
        m_callbackHandle = m_pNode->RegisterCallback([owner = m_camera, device = camera->impl().getTLDevice()](
                                                         INode* node) { updateCallback(owner, device, *node); });
    }
}

CInternalParameterNode::Impl::~Impl()
{
    if (m_callbackHandle != 0)
        m_pNode->DeregisterCallback(m_callbackHandle);
}

const char* CInternalParameterNode::Impl::typeName(EFeatureType type)
{
    const auto* kind = std::ranges::find(FeatureKinds, type, &FeatureKind::type);
    return kind != std::end(FeatureKinds) ? kind->name : "Undefined";
}

bool CInternalParameterNode::Impl::hasNode(CallSite site) const
{
    return m_pNode || QX_FAIL_AT(site, CoreError::Missing, "m_pNode(%p) is null", static_cast<void*>(m_pNode));
}

template <class Result, class Query>
Result CInternalParameterNode::Impl::ask(Result fallback, Query query, CallSite site) const
{
    Result result = fallback;
    if (hasNode(site))
        reportingExceptions([&] { result = static_cast<Result>(std::invoke(query, *m_pNode)); }, site);
    return result;
}

CString CInternalParameterNode::Impl::getName() const
{
    return ask(CString(), &INode::GetName);
}

CString CInternalParameterNode::Impl::getDisplayName() const
{
    return ask(CString(), &INode::GetDisplayName);
}

CString CInternalParameterNode::Impl::getDescription() const
{
    return ask(CString(), &INode::GetDescription);
}

CString CInternalParameterNode::Impl::getToolTip() const
{
    return ask(CString(), &INode::GetToolTip);
}

FeatureTypes::EFeatureNameSpace CInternalParameterNode::Impl::getNameSpace() const
{
    return ask(nameSpaceUndefined, &INode::GetNameSpace);
}

FeatureTypes::EFeatureVisibility CInternalParameterNode::Impl::getVisibility() const
{
    return ask(visibilityUndefined, &INode::GetVisibility);
}

FeatureTypes::ECacheMode CInternalParameterNode::Impl::getCachingMode() const
{
    return ask(cacheUndefined, &INode::GetCachingMode);
}

FeatureTypes::ERepresent CInternalParameterNode::Impl::getRepresentation() const
{
    const ERepresent declared = ask(representUndefined, [&](INode& node) {
        if (m_type == featureTypeInt)
            return dynamic_cast<GenApi::IInteger&>(node).GetRepresentation();
        if (m_type == featureTypeFloat)
            return dynamic_cast<GenApi::IFloat&>(node).GetRepresentation();
        QX_LOG_TRACE("unmatched feature type. paramName:[%s], paramType:[%s]", node.GetName().c_str(),
                     typeName(m_type));
        return GenApi::_UndefinedRepresentation;
    });
    return declared == representHexNumber ? representationByName(m_pNode->GetName()) : declared;
}

bool CInternalParameterNode::Impl::getUnit(CString& unit) const
{
    if (!hasNode())
        return false;
    auto* number = dynamic_cast<GenApi::IFloat*>(m_pNode);
    if (!number)
        return QX_FAIL(CoreError::Refused, "invalid valuePtr(%p).", static_cast<void*>(m_pNode));
    return reportingExceptions([&] { unit = number->GetUnit(); });
}

bool CInternalParameterNode::Impl::isImplemented() const
{
    return ask(false, [](INode& node) { return GenApi::IsImplemented(node.GetAccessMode()); });
}

bool CInternalParameterNode::Impl::isAvailable() const
{
    return ask(false, [](INode& node) { return GenApi::IsAvailable(node.GetAccessMode()); });
}

bool CInternalParameterNode::Impl::isReadable() const
{
    return ask(false, [](INode& node) { return GenApi::IsReadable(node.GetAccessMode()); });
}

bool CInternalParameterNode::Impl::isWriteable() const
{
    return ask(false, [](INode& node) { return GenApi::IsWritable(node.GetAccessMode()); }) && !isHeldByGrab();
}

bool CInternalParameterNode::Impl::isHeldByGrab() const
{
    if (std::ranges::count(GeometryFeatures, m_pNode->GetName()) == 0)
        return false;
    const CameraPtr camera = m_camera.lock();
    return camera && camera->impl().isGeometryHeld();
}

bool CInternalParameterNode::Impl::isStreamable() const
{
    return ask(false, &INode::IsStreamable);
}

bool CInternalParameterNode::Impl::getChildren(NodeList& children) const
{
    const CameraPtr camera = m_camera.lock();
    if (!hasNode() || !camera)
        return false;
    if (m_type != featureTypeCategory) {
        children.clear();
        return true;
    }

    GenApi::node_vector features;
    reportingExceptions([&] { dynamic_cast<GenApi::ICategory&>(*m_pNode).GetFeatures(features); });
    for (INode* feature : features) {
        reportingExceptions([&] {
            if (GenApi::IsImplemented(feature->GetAccessMode()))
                append(children, camera, *feature);
        });
    }
    return true;
}

bool CInternalParameterNode::Impl::getParent(NodeList& parents) const
{
    const CameraPtr camera = m_camera.lock();
    if (!hasNode() || !camera)
        return false;

    return reportingExceptions([&] {
        GenApi::node_vector nodes;
        m_pNode->GetParents(nodes);
        for (const INode* parent : nodes)
            append(parents, camera, *parent);
    });
}

bool CInternalParameterNode::Impl::getSelectorsName(Infra::TVector<CString>& names) const
{
    if (!hasNode())
        return false;

    return reportingExceptions([&] {
        GenApi::node_vector selectors;
        m_pNode->GetSelectingFeatures(selectors);
        for (const INode* selector : selectors)
            names.push_back(selector->GetName());
    });
}

} // namespace Korva::GenICam
