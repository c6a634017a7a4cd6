#include "qxsdk/genicam/Nodes.h"

#include "core/parameters/InternalParameterNode.h"
#include "core/registry/InternalSystem.h"
#include "model/DottedText.h"

#include <algorithm>
#include <optional>

namespace Korva::GenICam {

using Infra::CString;
using Infra::TVector;

namespace {

using Entries = TVector<FeatureTypes::SEnumEntry>;

Memory::TSharedPtr<CInternalParameterNode> findNode(const ICameraPtr& camera, const char* featureName)
{
    const char* key = camera && featureName ? camera->getKey() : nullptr;
    if (!key)
        return nullptr;
    return Memory::makeShared<CInternalParameterNode>(CInternalSystem::getInstance()->getCameraPtr(key), featureName);
}

} // namespace

CNodeBase::CNodeBase(const ICameraPtr& camera, const char* featureName)
    : m_holder(std::make_unique<Holder>(findNode(camera, featureName)))
{}

CNodeBase::CNodeBase(const CNodeBase& other) : m_holder(std::make_unique<Holder>(*other.m_holder)) {}

CNodeBase& CNodeBase::operator=(const CNodeBase& other)
{
    *m_holder = *other.m_holder;
    return *this;
}

CNodeBase::~CNodeBase() = default;

CInternalParameterNode& CNodeBase::node() const
{
    return **m_holder;
}

bool CNodeBase::isValid() const
{
    return *m_holder && node().isValid();
}

EFeatureType CNodeBase::getType() const
{
    return *m_holder ? node().getType() : featureTypeUndefined;
}

bool CNodeBase::isAvailable() const
{
    return isValid() && node().isAvailable();
}

bool CNodeBase::isReadable() const
{
    return isValid() && node().isReadable();
}

bool CNodeBase::isWriteable() const
{
    return isValid() && node().isWriteable();
}

bool CNodeBase::isStreamable() const
{
    return isValid() && node().isStreamable();
}

bool CIntNode::getValue(int64_t& value) const
{
    return isValid() && node().getIntValue(value);
}

bool CIntNode::setValue(int64_t value)
{
    return isValid() && node().setIntValue(value);
}

bool CIntNode::getMinVal(int64_t& minimum) const
{
    int64_t maximum = 0;
    return isValid() && node().getIntMaxMin(maximum, minimum);
}

bool CIntNode::getMaxVal(int64_t& maximum) const
{
    int64_t minimum = 0;
    return isValid() && node().getIntMaxMin(maximum, minimum);
}

bool CIntNode::getIncrement(int64_t& increment) const
{
    return isValid() && node().getIntIncrement(increment);
}

bool CDoubleNode::getValue(double& value) const
{
    return isValid() && node().getFloatValue(value);
}

bool CDoubleNode::setValue(double value)
{
    return isValid() && node().setFloatValue(value);
}

bool CDoubleNode::getMinVal(double& minimum) const
{
    double maximum = 0;
    return isValid() && node().getFloatMaxMin(maximum, minimum);
}

bool CDoubleNode::getMaxVal(double& maximum) const
{
    double minimum = 0;
    return isValid() && node().getFloatMaxMin(maximum, minimum);
}

bool CEnumNode::getValue(uint64_t& value) const
{
    return isValid() && node().getEnumValue(value);
}

bool CEnumNode::setValue(uint64_t value)
{
    return isValid() && node().setEnumValue(value);
}

bool CEnumNode::setValueBySymbol(const CString& symbol)
{
    return isValid() && node().setEnumValueBySymbol(symbol);
}

bool CEnumNode::getValueBySymbol(CString symbol, uint64_t& value) const
{
    return isValid() && node().getEnumValueBySymbol(std::move(symbol), value);
}

bool CEnumNode::getSymbolByValue(uint64_t value, CString& symbol) const
{
    return isValid() && node().getEnumSymbolByValue(value, symbol);
}

bool CEnumNode::getValueSymbol(CString& symbol) const
{
    uint64_t value = 0;
    Entries entries;
    if (!getValue(value) || !node().getEnumEntry(entries))
        return false;
    const auto entry = std::ranges::find(entries, value, &FeatureTypes::SEnumEntry::value);
    if (entry == entries.end())
        return false;
    symbol = entry->symbol;
    return !symbol.empty();
}

TVector<CString> CEnumNode::getEnumSymbolList() const
{
    Entries entries;
    TVector<CString> symbols;
    if (isValid() && node().getEnumEntry(entries)) {
        for (const auto& entry : entries)
            symbols.push_back(entry.symbol);
    }
    return symbols;
}

bool CBoolNode::getValue(bool& value) const
{
    return isValid() && node().getBoolValue(value);
}

bool CBoolNode::setValue(bool value)
{
    return isValid() && node().setBoolValue(value);
}

bool CCmdNode::execute()
{
    return isValid() && node().execute();
}

bool CStringNode::getValue(CString& value)
{
    if (!isValid())
        return false;
    if (!isAddress(node()))
        return node().getStringValue(value);

    int64_t address = 0;
    if (!node().getIntValue(address))
        return false;
    value = dottedText(static_cast<uint32_t>(address));
    return true;
}

bool CStringNode::setValue(const CString& value)
{
    if (!isValid())
        return false;
    if (!isAddress(node()))
        return node().setStringValue(value);

    const std::optional<uint32_t> address = parseDotted(value);
    return address && node().setIntValue(*address);
}

} // namespace Korva::GenICam
