#pragma once

#include "core/camera/Description.h"
#include "core/parameters/InternalParameterNode.h"
#include "log/Log.h"

#include <atomic>

namespace Korva::GenICam {

/// The body of one feature of one camera. Operations that CInternalParameterNode has too are documented there.
///
/// It keeps its node map alive, but not its camera, and needs no lock but the node map's own.
class CInternalParameterNode::Impl {
public:
    /// Looks the feature up in the camera's present node map, and reports its changes from now on.
    Impl(const Memory::TSharedPtr<CInternalCamera>& camera, const char* name);
    ~Impl();

    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    // ParameterNodeImpl.cpp

    bool isValid() const { return m_pNode && !m_camera.expired(); }

    EFeatureType getType() const { return m_type; }
    Infra::CString getName() const;
    Infra::CString getDisplayName() const;
    Infra::CString getDescription() const;
    Infra::CString getToolTip() const;
    EFeatureNameSpace getNameSpace() const;
    EFeatureVisibility getVisibility() const;
    ECacheMode getCachingMode() const;
    ERepresent getRepresentation() const;
    bool getUnit(Infra::CString& unit) const;

    bool isImplemented() const;
    bool isAvailable() const;
    bool isReadable() const;
    bool isWriteable() const;
    bool isStreamable() const;

    bool getChildren(NodeList& children) const;
    bool getParent(NodeList& parents) const;
    bool getSelectorsName(Infra::TVector<Infra::CString>& names) const;

    // ParameterValues.cpp

    bool getIntValue(int64_t& value) const;
    bool setIntValue(int64_t value);
    bool getIntMaxMin(int64_t& maximum, int64_t& minimum) const;
    bool getIntIncrement(int64_t& increment) const;

    bool getFloatValue(double& value) const;
    bool setFloatValue(double value);
    bool getFloatMaxMin(double& maximum, double& minimum) const;

    bool getBoolValue(bool& value) const;
    bool setBoolValue(bool value);

    bool getStringValue(Infra::CString& value) const;
    bool setStringValue(const Infra::CString& value);
    bool getMaxStringLen(uint32_t& length) const;

    bool getEnumValue(uint64_t& value) const;
    bool setEnumValue(uint64_t value);
    bool setEnumValueBySymbol(const Infra::CString& symbol);
    bool getEnumEntry(Infra::TVector<SEnumEntry>& entries) const;
    bool getEnumSymbolByValue(uint64_t value, Infra::CString& symbol) const;
    bool getEnumValueBySymbol(const Infra::CString& symbol, uint64_t& value) const;

    bool getRegLength(int64_t& length) const;
    bool getRegBuffer(uint8_t* buffer, int64_t length) const;
    bool setRegBuffer(const uint8_t* buffer, int64_t length);
    /// The address of the register that the feature's "pValue" chain ends in. False, unreported, if it ends in none.
    bool getRegAddr(uint64_t& address) const;

    bool execute();
    bool isDone();

    bool getValueAsString(Infra::CString& text) const;
    bool setIgnoreCacheEnable(bool on);

private:
    using CallSite = DUzEre::CallSite;

    enum class Access { None, Read, Write };

    static const char* typeName(EFeatureType type);

    // The checks that the operations share. Each reports its own failure, in the name of its caller.

    bool hasNode(CallSite site = {}) const;
    bool hasType(EFeatureType type, CallSite site = {}) const;
    /// As hasType(), for the operations that only warn, with `text`, about another type.
    bool hasLimits(EFeatureType type, const char* text, CallSite site = {}) const;
    bool allows(Access access, CallSite site = {}) const;
    bool refuseStreamChannel(CallSite site = {}) const;
    /// Whether the feature is part of the geometry that a running grab holds (CInternalCamera::Impl::holdGeometry).
    bool isHeldByGrab() const;

    /// What `query` says about the node, or else `fallback`.
    template <class Result, class Query>
    Result ask(Result fallback, Query query, CallSite site = {}) const;
    /// Runs `operation` on the node's typed interface, once type and access mode have been checked.
    template <class Interface, class Operation>
    bool use(Access access, Operation operation, CallSite site = {}) const;
    /// Both log the value and the time taken.
    template <class Interface, class Value>
    bool read(Value& value, CallSite site = {}) const;
    template <class Interface, class Value>
    bool write(Interface& node, const Value& value, CallSite site = {});
    /// The maximum and minimum of a number, after the check of hasLimits().
    template <class Interface, class Value>
    bool limits(EFeatureType type, Value& maximum, Value& minimum, CallSite site = {}) const;

    void mirrorUserName(const Infra::CString& userName) const;

    const Memory::TWeakPtr<CInternalCamera> m_camera;
    const Infra::CString m_serialNumber;
    const NodeMapPtr m_nodeMap;
    GenApi::INode* m_pNode = nullptr;
    EFeatureType m_type = featureTypeUnknown;
    GenApi::CallbackHandleType m_callbackHandle = 0;
    std::atomic<bool> m_ignoreCache = false;
};

} // namespace Korva::GenICam
