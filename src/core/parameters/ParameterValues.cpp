// The body of a feature: reading and writing its value. Ranges and increments are the node map's to check.

#include "core/Errors.h"
#include "core/camera/CameraImpl.h"
#include "core/parameters/ParameterNodeImpl.h"
#include "qxsdk/infra/Time.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <set>

namespace Korva::GenICam {

using namespace GenApi;
using Infra::CString;

namespace {

constexpr bool Verify = true;
constexpr bool NoVerify = false;
constexpr size_t LongestValueText = 63;

constexpr char OnlyIntegersHaveIncrement[] = "only FEATURE_INT parameter has increment.";
constexpr char OnlyNumbersHaveLimits[] = "only FEATURE_INT/FEATURE_FLOAT parameter has max & min limit.";

template <class Interface>
constexpr FeatureTypes::EFeatureType TypeOf = featureTypeUnknown;
template <>
constexpr FeatureTypes::EFeatureType TypeOf<IInteger> = featureTypeInt;
template <>
constexpr FeatureTypes::EFeatureType TypeOf<IFloat> = featureTypeFloat;
template <>
constexpr FeatureTypes::EFeatureType TypeOf<IEnumeration> = featureTypeEnum;
template <>
constexpr FeatureTypes::EFeatureType TypeOf<IBoolean> = featureTypeBool;
template <>
constexpr FeatureTypes::EFeatureType TypeOf<IString> = featureTypeString;
template <>
constexpr FeatureTypes::EFeatureType TypeOf<ICommand> = featureTypeCommand;
template <>
constexpr FeatureTypes::EFeatureType TypeOf<IRegister> = featureTypeRegister;

/// With a decimal point, whatever the locale.
std::string decimalText(double value, int decimals)
{
    char text[std::numeric_limits<double>::max_exponent10 + 16];
    return {text, std::to_chars(text, std::end(text), value, std::chars_format::fixed, decimals).ptr};
}

/// Times an access for its log line, and leaves the clock alone when that line will not be written.
class AccessLog {
public:
    AccessLog(int priority, const INode& node, const CString& serialNumber, DUzEre::CallSite site = {})
        : m_priority(priority), m_name(node.GetName().c_str()), m_serialNumber(serialNumber.c_str()), m_site(site)
    {
        if (DUzEre::isLevelEnabled(DUzEre::Zovaze_zuder, priority))
            m_start = Infra::CTime::getCurrentMicroSecond();
    }

    template <class Value>
    void value(const Value& value) const
    {
        QX_LOG_AT(m_site, m_priority, "paramName=[%s], SerialNumber=[%s], value=[%s], Elapsed-time=[%" PRIu64 "]us",
                  m_name, m_serialNumber, text(value).c_str(), elapsed());
    }

    void buffer() const
    {
        QX_LOG_AT(m_site, m_priority, "paramName=[%s], Elapsed-time=[%" PRIu64 "]us, SerialNumber=[%s]", m_name,
                  elapsed(), m_serialNumber);
    }

    void command() const
    {
        QX_LOG_AT(m_site, m_priority, "paramName=[%s] execute, SerialNumber=[%s], Elapsed-time=[%" PRIu64 "]us", m_name,
                  m_serialNumber, elapsed());
    }

private:
    static std::string text(std::integral auto value) { return std::to_string(value); }
    static std::string text(double value) { return decimalText(value, 2); }
    static std::string text(const CString& value) { return value.str(); }

    uint64_t elapsed() const { return m_start != 0 ? Infra::CTime::getCurrentMicroSecond() - m_start : 0; }

    int m_priority;
    const char* m_name;
    const char* m_serialNumber;
    DUzEre::CallSite m_site;
    uint64_t m_start = 0;
};

node_vector entriesOf(IEnumeration& enumeration)
{
    node_vector entries;
    enumeration.GetEntries(entries);
    return entries;
}

uint64_t valueOfEntry(INode* entry)
{
    return static_cast<uint64_t>(dynamic_cast<IEnumEntry&>(*entry).GetValue());
}

std::string symbolOfEntry(INode* entry, const INode& enumeration)
{
    const std::string prefix = "EnumEntry_" + enumeration.GetName() + "_";
    const std::string& name = entry->GetName();
    return name.starts_with(prefix) ? name.substr(prefix.size()) : dynamic_cast<IEnumEntry&>(*entry).GetSymbolic();
}

bool isVisible(const INode& node)
{
    return node.GetVisibility() < Invisible;
}

FeatureTypes::SEnumEntry describeEntry(INode* entry, const INode& enumeration)
{
    FeatureTypes::SEnumEntry record = {.value = valueOfEntry(entry)};
    symbolOfEntry(entry, enumeration).copy(record.symbol, sizeof record.symbol - 1);
    entry->GetDescription().copy(record.description, sizeof record.description - 1);
    return record;
}

/// The first of the node's properties of that name; empty if it has none.
std::string firstProperty(const INode& node, const char* property)
{
    std::string values;
    std::string attributes;
    node.GetProperty(property, values, attributes);
    return values.substr(0, values.find('\t'));
}

const INode* referredNode(const CNodeMapRef& nodeMap, const INode& node, const char* property)
{
    return nodeMap._GetNode(firstProperty(node, property));
}

bool readNumber(const INode& node, const char* property, uint64_t& number)
{
    const std::string text = firstProperty(node, property);
    return std::from_chars(text.data(), text.data() + text.size(), number).ec == std::errc();
}

/// These come with every frame or acquisition, and would flood the log.
bool isFrequentCommand(const std::string& name)
{
    return name == "TriggerSoftware" || name == "AcquisitionStart" || name == "AcquisitionStop";
}

} // namespace

bool CInternalParameterNode::Impl::hasType(EFeatureType type, CallSite site) const
{
    return m_type == type || QX_FAIL_AT(site, CoreError::Refused, "param is not %sNode. paramName:[%s], paramType:[%s]",
                                        typeName(type), m_pNode ? m_pNode->GetName().c_str() : "", typeName(m_type));
}

bool CInternalParameterNode::Impl::hasLimits(EFeatureType type, const char* text, CallSite site) const
{
    if (!hasNode(site))
        return false;
    return m_type == type ||
           reportFailure(site, DUzEre::priorityWarn, CoreError::Refused, "%s paramName:[%s], paramType:[%s]", text,
                         m_pNode->GetName().c_str(), typeName(m_type));
}

bool CInternalParameterNode::Impl::allows(Access access, CallSite site) const
{
    const char* name = m_pNode->GetName().c_str();
    if (access == Access::Read && !isReadable())
        return QX_FAIL_AT(site, CoreError::Refused, "param is unreadable. paramName:[%s]", name);
    if (access == Access::Write && !isWriteable())
        return QX_FAIL_AT(site, CoreError::Refused, "param is unwriteable. paramName:[%s]", name);
    return true;
}

bool CInternalParameterNode::Impl::refuseStreamChannel(CallSite site) const
{
    return QX_FAIL_AT(site, CoreError::StreamChannelLocked,
                      "paramName:[%s]. stream channel properties cannot be modified during connection.",
                      m_pNode->GetName().c_str());
}

template <class Interface, class Operation>
bool CInternalParameterNode::Impl::use(Access access, Operation operation, CallSite site) const
{
    return hasNode(site) && hasType(TypeOf<Interface>, site) && allows(access, site) &&
           reportingExceptions([&] { return operation(dynamic_cast<Interface&>(*m_pNode)); }, site);
}

template <class Interface, class Value>
bool CInternalParameterNode::Impl::read(Value& value, CallSite site) const
{
    const auto operation = [&](Interface& node) {
        const AccessLog log(DUzEre::priorityTrace, *m_pNode, m_serialNumber, site);
        if constexpr (std::is_same_v<Interface, IEnumeration>)
            value = static_cast<uint64_t>(node.GetIntValue(NoVerify, m_ignoreCache));
        else
            value = node.GetValue(NoVerify, m_ignoreCache);

        // The statistics are read all the time, and are long.
        if (m_pNode->GetName() != "StatisticsBatch")
            log.value(value);
    };
    return use<Interface>(Access::Read, operation, site);
}

template <class Interface, class Value>
bool CInternalParameterNode::Impl::limits(EFeatureType type, Value& maximum, Value& minimum, CallSite site) const
{
    const auto operation = [&](Interface& node) {
        maximum = node.GetMax();
        minimum = node.GetMin();
    };
    return hasLimits(type, OnlyNumbersHaveLimits, site) && use<Interface>(Access::None, operation, site);
}

template <class Interface, class Value>
bool CInternalParameterNode::Impl::write(Interface& node, const Value& value, CallSite site)
{
    const AccessLog log(DUzEre::priorityInfo, *m_pNode, m_serialNumber, site);
    if constexpr (std::is_same_v<Interface, IEnumeration>)
        node.SetIntValue(static_cast<int64_t>(value), Verify);
    else if constexpr (std::is_same_v<Interface, IString>)
        node.SetValue(value.c_str(), Verify);
    else
        node.SetValue(value, Verify);
    log.value(value);
    return true;
}

bool CInternalParameterNode::Impl::getIntValue(int64_t& value) const
{
    return read<IInteger>(value);
}

bool CInternalParameterNode::Impl::setIntValue(int64_t value)
{
    const CallSite site;
    return use<IInteger>(Access::Write, [&](IInteger& node) {
        const std::string& name = m_pNode->GetName();
        return name == "GevSCPHostPort" || name == "GevSCDA" ? refuseStreamChannel(site) : write(node, value, site);
    });
}

bool CInternalParameterNode::Impl::getIntMaxMin(int64_t& maximum, int64_t& minimum) const
{
    return limits<IInteger>(featureTypeInt, maximum, minimum);
}

bool CInternalParameterNode::Impl::getIntIncrement(int64_t& increment) const
{
    return hasLimits(featureTypeInt, OnlyIntegersHaveIncrement) &&
           use<IInteger>(Access::None, [&](IInteger& node) { increment = node.GetInc(); });
}

bool CInternalParameterNode::Impl::getFloatValue(double& value) const
{
    return read<IFloat>(value);
}

bool CInternalParameterNode::Impl::setFloatValue(double value)
{
    const CallSite site;
    return use<IFloat>(Access::Write, [&](IFloat& node) { return write(node, value, site); });
}

bool CInternalParameterNode::Impl::getFloatMaxMin(double& maximum, double& minimum) const
{
    return limits<IFloat>(featureTypeFloat, maximum, minimum);
}

bool CInternalParameterNode::Impl::getBoolValue(bool& value) const
{
    return read<IBoolean>(value);
}

bool CInternalParameterNode::Impl::setBoolValue(bool value)
{
    const CallSite site;
    return use<IBoolean>(Access::Write, [&](IBoolean& node) { return write(node, value, site); });
}

bool CInternalParameterNode::Impl::getStringValue(CString& value) const
{
    return read<IString>(value);
}

bool CInternalParameterNode::Impl::setStringValue(const CString& value)
{
    const CallSite site;
    const bool written = use<IString>(Access::Write, [&](IString& node) {
        return m_pNode->GetName() == "GevSCDA" ? refuseStreamChannel(site) : write(node, value, site);
    });
    if (written && m_pNode->GetName() == "DeviceUserID")
        mirrorUserName(value);
    return written;
}

void CInternalParameterNode::Impl::mirrorUserName(const CString& userName) const
{
    const auto camera = m_camera.lock();
    const auto device = camera ? camera->impl().getTLDevice().lock() : nullptr;
    if (!device)
        return;

    KRGenTL::CTLInfo info;
    device->getInformation(info);
    info.updateMetaValue(KRGenTL::InfoKey::UserDefinedName, userName.c_str());
    device->setInformation(info);
}

bool CInternalParameterNode::Impl::getMaxStringLen(uint32_t& length) const
{
    return use<IString>(Access::None, [&](IString& node) {
        length = static_cast<uint32_t>(std::min<int64_t>(node.GetMaxLength(), UINT32_MAX));
    });
}

bool CInternalParameterNode::Impl::getEnumValue(uint64_t& value) const
{
    return read<IEnumeration>(value);
}

bool CInternalParameterNode::Impl::setEnumValue(uint64_t value)
{
    const CallSite site;
    return use<IEnumeration>(Access::Write, [&](IEnumeration& node) {
        const node_vector entries = entriesOf(node);
        const auto entry = std::ranges::find(entries, value, valueOfEntry);
        if (entry != entries.end() && !isVisible(**entry)) {
            return QX_FAIL_AT(site, CoreError::Refused, "value:[%" PRIu64 "] is invisibility. paramName:[%s]", value,
                              m_pNode->GetName().c_str());
        }
        return write(node, value, site);
    });
}

bool CInternalParameterNode::Impl::setEnumValueBySymbol(const CString& symbol)
{
    return use<IEnumeration>(Access::Write, [&](IEnumeration& node) {
        for (INode* entry : entriesOf(node)) {
            if (symbolOfEntry(entry, *m_pNode) == symbol.view())
                return setEnumValue(valueOfEntry(entry));
        }
        return false;
    });
}

bool CInternalParameterNode::Impl::getEnumEntry(Infra::TVector<SEnumEntry>& entries) const
{
    const CallSite site;
    return use<IEnumeration>(Access::None, [&](IEnumeration& node) {
        if (m_camera.expired())
            return QX_FAIL_AT(site, CoreError::Refused, "cameralSptr is NULL");

        for (INode* entry : entriesOf(node)) {
            const auto list = [&] {
                if (isVisible(*entry) && IsAvailable(entry->GetAccessMode()))
                    entries.push_back(describeEntry(entry, *m_pNode));
            };
            reportingExceptions(list, site);
        }
        return true;
    });
}

bool CInternalParameterNode::Impl::getEnumSymbolByValue(uint64_t value, CString& symbol) const
{
    Infra::TVector<SEnumEntry> entries;
    if (!getEnumEntry(entries))
        return false;

    const auto* entry = std::ranges::find(entries, value, &SEnumEntry::value);
    if (entry == entries.end())
        return false;
    symbol = entry->symbol;
    return !symbol.empty();
}

bool CInternalParameterNode::Impl::getEnumValueBySymbol(const CString& symbol, uint64_t& value) const
{
    Infra::TVector<SEnumEntry> entries;
    if (!getEnumEntry(entries))
        return false;

    const auto* entry = std::ranges::find_if(entries, [&](const SEnumEntry& each) { return symbol == each.symbol; });
    if (entry == entries.end())
        return false;
    value = entry->value;
    return true;
}

bool CInternalParameterNode::Impl::getRegLength(int64_t& length) const
{
    return use<IRegister>(Access::Read, [&](IRegister& node) { length = node.GetLength(); });
}

bool CInternalParameterNode::Impl::getRegBuffer(uint8_t* buffer, int64_t length) const
{
    const CallSite site;
    return use<IRegister>(Access::Read, [&](IRegister& node) {
        if (!buffer)
            return QX_FAIL_AT(site, CoreError::InvalidParameter, "param is invalid");
        const AccessLog log(DUzEre::priorityTrace, *m_pNode, m_serialNumber, site);
        node.Get(buffer, length, NoVerify);
        log.buffer();
        return true;
    });
}

bool CInternalParameterNode::Impl::setRegBuffer(const uint8_t* buffer, int64_t length)
{
    const CallSite site;
    return use<IRegister>(Access::Write, [&](IRegister& node) {
        if (!buffer)
            return QX_FAIL_AT(site, CoreError::InvalidParameter, "param is invalid");
        const AccessLog log(DUzEre::priorityInfo, *m_pNode, m_serialNumber, site);
        node.Set(buffer, length, Verify);
        log.buffer();
        return true;
    });
}

bool CInternalParameterNode::Impl::getRegAddr(uint64_t& address) const
{
    if (!hasNode())
        return false;

    return reportingExceptions([&] {
        std::set<const INode*> seen;
        const INode* node = referredNode(*m_nodeMap, *m_pNode, "pValue");
        while (node && seen.insert(node).second) {
            if (readNumber(*node, "Address", address))
                return true;
            if (const INode* addressNode = referredNode(*m_nodeMap, *node, "pAddress"))
                return readNumber(*addressNode, "Value", address);
            node = referredNode(*m_nodeMap, *node, "pValue");
        }
        return false;
    });
}

bool CInternalParameterNode::Impl::execute()
{
    const CallSite site;
    return use<ICommand>(Access::None, [&](ICommand& node) {
        const int priority = isFrequentCommand(m_pNode->GetName()) ? DUzEre::priorityTrace : DUzEre::priorityInfo;
        const AccessLog log(priority, *m_pNode, m_serialNumber, site);
        node.Execute(Verify);
        log.command();
    });
}

bool CInternalParameterNode::Impl::isDone()
{
    bool done = true;
    if (hasType(featureTypeCommand))
        use<ICommand>(Access::None, [&](ICommand& node) { done = node.IsDone(Verify); });
    return done;
}

bool CInternalParameterNode::Impl::getValueAsString(CString& text) const
{
    if (!hasNode())
        return false;

    switch (m_type) {
    case featureTypeInt: {
        int64_t value = 0;
        getIntValue(value);
        text = std::to_string(value);
        return true;
    }
    case featureTypeFloat: {
        double value = 0;
        getFloatValue(value);
        text = decimalText(value, 5).substr(0, LongestValueText);
        return true;
    }
    case featureTypeEnum: {
        uint64_t value = 0;
        text.clear();
        if (getEnumValue(value))
            getEnumSymbolByValue(value, text);
        return true;
    }
    case featureTypeBool: {
        bool value = false;
        getBoolValue(value);
        text = value ? "True" : "False";
        return true;
    }
    case featureTypeString: getStringValue(text); return true;
    default: text.clear(); return false;
    }
}

bool CInternalParameterNode::Impl::setIgnoreCacheEnable(bool on)
{
    m_ignoreCache = on;
    return true;
}

} // namespace Korva::GenICam
