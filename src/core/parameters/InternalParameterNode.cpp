/*
 * Gives the application a light handle on one camera feature, whose work is done by a shared body.
 * The constructor asks CParameterManager for that body once, and the other members forward to it.
 * Since the body can be null, calls first pass through hasBody, which reports the error, and then
 * fall back to false, an empty text or an undefined enumerator; isValid alone tests the pointer
 * silently. Type, access and range are left for the body to judge.
 */
#include "core/parameters/InternalParameterNode.h"

#include "core/Errors.h"
#include "core/parameters/ParameterManager.h"
#include "core/parameters/ParameterNodeImpl.h"

namespace Korva::GenICam {

using Infra::CString;

namespace {

// Guards against a null body only, which the manager returns for a null camera or for one that no
// longer exists. A feature that the camera lacks still gets a body, one whose isValid() is false,
// so it passes here and the body has to answer for it. Callers dereference the pointer right after
// a true result.
bool hasBody(const CParameterManager::NodePtr& body, DUzEre::CallSite site = {})
{
    return body || QX_FAIL_AT(site, CoreError::Missing, "m_impl is null");
}

} // namespace

// Does not signal failure: m_impl just stays null. The body is not looked up again, so after the
// manager has dropped the camera's entry this node keeps its old body, while nodes made later get
// a new one.
CInternalParameterNode::CInternalParameterNode(const Memory::TSharedPtr<CInternalCamera>& camera, const CString& name)
    : m_impl(CParameterManager::getInstance()->getNode(camera, name.c_str()))
{}

// The copy shares the body, so a setting changed through one of the two holds for the other as
// well.
CInternalParameterNode::CInternalParameterNode(const CInternalParameterNode& other) = default;

// Points this node at the other's body; nodes that share the former body are not affected.
CInternalParameterNode& CInternalParameterNode::operator=(const CInternalParameterNode& other) = default;

// Gives up one share of the body. A valid one lives on in the manager's entry, ready for the next
// node of that name.
CInternalParameterNode::~CInternalParameterNode() = default;

// Leaves out hasBody on purpose, so that probing for a feature does not raise an error.
bool CInternalParameterNode::isValid() const
{
    return m_impl && m_impl->isValid();
}

FeatureTypes::EFeatureType CInternalParameterNode::getType() const
{
    return hasBody(m_impl) ? m_impl->getType() : featureTypeUndefined;
}

CString CInternalParameterNode::getName() const
{
    return hasBody(m_impl) ? m_impl->getName() : CString();
}

CString CInternalParameterNode::getDisplayName() const
{
    return hasBody(m_impl) ? m_impl->getDisplayName() : CString();
}

CString CInternalParameterNode::getDescription() const
{
    return hasBody(m_impl) ? m_impl->getDescription() : CString();
}

CString CInternalParameterNode::getToolTip() const
{
    return hasBody(m_impl) ? m_impl->getToolTip() : CString();
}

FeatureTypes::EFeatureNameSpace CInternalParameterNode::getNameSpace() const
{
    return hasBody(m_impl) ? m_impl->getNameSpace() : nameSpaceUndefined;
}

FeatureTypes::EFeatureVisibility CInternalParameterNode::getVisibility() const
{
    return hasBody(m_impl) ? m_impl->getVisibility() : visibilityUndefined;
}

FeatureTypes::ECacheMode CInternalParameterNode::getCachingMode() const
{
    return hasBody(m_impl) ? m_impl->getCachingMode() : cacheUndefined;
}

FeatureTypes::ERepresent CInternalParameterNode::getRepresentation() const
{
    return hasBody(m_impl) ? m_impl->getRepresentation() : representUndefined;
}

// Without a body the && stops before the call, so the output keeps the caller's value. The getters
// below with output parameters rely on the same order.
bool CInternalParameterNode::getUnit(CString& unit) const
{
    return hasBody(m_impl) && m_impl->getUnit(unit);
}

bool CInternalParameterNode::isImplemented() const
{
    return hasBody(m_impl) && m_impl->isImplemented();
}

bool CInternalParameterNode::isAvailable() const
{
    return hasBody(m_impl) && m_impl->isAvailable();
}

bool CInternalParameterNode::isReadable() const
{
    return hasBody(m_impl) && m_impl->isReadable();
}

bool CInternalParameterNode::isWriteable() const
{
    return hasBody(m_impl) && m_impl->isWriteable();
}

bool CInternalParameterNode::isStreamable() const
{
    return hasBody(m_impl) && m_impl->isStreamable();
}

bool CInternalParameterNode::isUnsigned(bool& /*isUnsigned*/) const
{
    // Called only for the error it reports on a null body; the answer is false either way.
    hasBody(m_impl);
    return false;
}

// A null body leaves the list as it was passed: one that holds 3 nodes still holds 3 after the
// false result.
bool CInternalParameterNode::getChildren(NodeList& children) const
{
    return hasBody(m_impl) && m_impl->getChildren(children);
}

bool CInternalParameterNode::getParent(NodeList& parents) const
{
    return hasBody(m_impl) && m_impl->getParent(parents);
}

bool CInternalParameterNode::getSelectorsName(Infra::TVector<CString>& names) const
{
    return hasBody(m_impl) && m_impl->getSelectorsName(names);
}

bool CInternalParameterNode::getIntValue(int64_t& value) const
{
    return hasBody(m_impl) && m_impl->getIntValue(value);
}

// Writes through the shared body, so the call concerns the feature itself and not just this node.
bool CInternalParameterNode::setIntValue(int64_t value)
{
    return hasBody(m_impl) && m_impl->setIntValue(value);
}

// The maximum comes first. Both have the same type, so swapped arguments would compile unnoticed;
// getFloatMaxMin keeps the same order.
bool CInternalParameterNode::getIntMaxMin(int64_t& maximum, int64_t& minimum) const
{
    return hasBody(m_impl) && m_impl->getIntMaxMin(maximum, minimum);
}

bool CInternalParameterNode::getIntIncrement(int64_t& increment) const
{
    return hasBody(m_impl) && m_impl->getIntIncrement(increment);
}

bool CInternalParameterNode::getFloatValue(double& value) const
{
    return hasBody(m_impl) && m_impl->getFloatValue(value);
}

bool CInternalParameterNode::setFloatValue(double value)
{
    return hasBody(m_impl) && m_impl->setFloatValue(value);
}

bool CInternalParameterNode::getFloatMaxMin(double& maximum, double& minimum) const
{
    return hasBody(m_impl) && m_impl->getFloatMaxMin(maximum, minimum);
}

bool CInternalParameterNode::getBoolValue(bool& value) const
{
    return hasBody(m_impl) && m_impl->getBoolValue(value);
}

bool CInternalParameterNode::setBoolValue(bool value)
{
    return hasBody(m_impl) && m_impl->setBoolValue(value);
}

bool CInternalParameterNode::getStringValue(CString& value) const
{
    return hasBody(m_impl) && m_impl->getStringValue(value);
}

bool CInternalParameterNode::setStringValue(const CString& value)
{
    return hasBody(m_impl) && m_impl->setStringValue(value);
}

bool CInternalParameterNode::getMaxStringLen(uint32_t& length) const
{
    return hasBody(m_impl) && m_impl->getMaxStringLen(length);
}

bool CInternalParameterNode::getEnumValue(uint64_t& value) const
{
    return hasBody(m_impl) && m_impl->getEnumValue(value);
}

bool CInternalParameterNode::setEnumValue(uint64_t value)
{
    return hasBody(m_impl) && m_impl->setEnumValue(value);
}

bool CInternalParameterNode::setEnumValueBySymbol(const CString& symbol)
{
    return hasBody(m_impl) && m_impl->setEnumValueBySymbol(symbol);
}

bool CInternalParameterNode::getEnumEntry(Infra::TVector<SEnumEntry>& entries) const
{
    return hasBody(m_impl) && m_impl->getEnumEntry(entries);
}

bool CInternalParameterNode::getEnumSymbolByValue(uint64_t value, CString& symbol) const
{
    return hasBody(m_impl) && m_impl->getEnumSymbolByValue(value, symbol);
}

// The symbol is taken by value, unlike in setEnumValueBySymbol. That is part of the exported
// signature, so changing it would break callers already built.
bool CInternalParameterNode::getEnumValueBySymbol(CString symbol, uint64_t& value) const
{
    return hasBody(m_impl) && m_impl->getEnumValueBySymbol(symbol, value);
}

bool CInternalParameterNode::getRegLength(int64_t& length) const
{
    return hasBody(m_impl) && m_impl->getRegLength(length);
}

// Buffer and length reach the body as given. The length has the same signed 64-bit type that
// getRegLength fills, so its result can be passed on without a conversion.
bool CInternalParameterNode::getRegBuffer(uint8_t* buffer, int64_t length) const
{
    return hasBody(m_impl) && m_impl->getRegBuffer(buffer, length);
}

bool CInternalParameterNode::setRegBuffer(const uint8_t* buffer, int64_t length)
{
    return hasBody(m_impl) && m_impl->setRegBuffer(buffer, length);
}

bool CInternalParameterNode::execute()
{
    return hasBody(m_impl) && m_impl->execute();
}

bool CInternalParameterNode::isDone()
{
    return hasBody(m_impl) && m_impl->isDone();
}

bool CInternalParameterNode::getValueAsString(CString& text) const
{
    return hasBody(m_impl) && m_impl->getValueAsString(text);
}

// The switch is kept by the body, not by this node, so it can outlast the node that turned it on;
// whoever needs it for a while has to turn it off again.
bool CInternalParameterNode::setIgnoreCacheEnable(bool on)
{
    return hasBody(m_impl) && m_impl->setIgnoreCacheEnable(on);
}

} // namespace Korva::GenICam
