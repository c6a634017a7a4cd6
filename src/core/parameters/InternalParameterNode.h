#pragma once

#include "qxsdk/core/FeatureTypes.h"
#include "qxsdk/export.h"
#include "qxsdk/infra/String.h"
#include "qxsdk/infra/Vector.h"
#include "qxsdk/memory/SharedPtr.h"

namespace Korva::GenICam {

class CInternalCamera;
class ICamera;

/// One feature of one camera. All nodes made for that feature since the camera's last connect share one body, and from
/// the first of them on its changes reach the parameter-update subscribers. Any thread may call it.
///
/// A failure gives false, an empty text or the "undefined" enumerator, leaves the outputs alone and sets the last
/// error: 1 for a missing feature, 0x10000004 for the wrong type or access mode, 8 for a refused value or a failing
/// device.
class QX_API CInternalParameterNode : public FeatureTypes {
public:
    class QX_LOCAL Impl;
    using NodeList = Infra::TVector<Memory::TSharedPtr<CInternalParameterNode>>;

    CInternalParameterNode(const Memory::TSharedPtr<CInternalCamera>& camera, const Infra::CString& name);
    /// For the registry's camera of the same key. Defined by the object model, which knows ICamera.
    CInternalParameterNode(const Memory::TSharedPtr<ICamera>& camera, const Infra::CString& name);
    CInternalParameterNode(const CInternalParameterNode& other);
    CInternalParameterNode& operator=(const CInternalParameterNode& other);
    virtual ~CInternalParameterNode();

    /// Whether the camera still exists and has the feature. Reports nothing.
    bool isValid() const;

    EFeatureType getType() const;
    Infra::CString getName() const;
    Infra::CString getDisplayName() const;
    Infra::CString getDescription() const;
    Infra::CString getToolTip() const;
    EFeatureNameSpace getNameSpace() const;
    EFeatureVisibility getVisibility() const;
    ECacheMode getCachingMode() const;
    /// A hexadecimal number whose name says that it is an IP or MAC address counts as one.
    ERepresent getRepresentation() const;
    /// Of a float feature.
    bool getUnit(Infra::CString& unit) const;

    bool isImplemented() const;
    bool isAvailable() const;
    bool isReadable() const;
    bool isWriteable() const;
    bool isStreamable() const;
    /// Never known: always false.
    bool isUnsigned(bool& isUnsigned) const;

    /// Appends the implemented members of a category; any other feature empties the list.
    bool getChildren(NodeList& children) const;
    /// Appends the nodes that use this one.
    bool getParent(NodeList& parents) const;
    /// Appends the names of the features that select this one.
    bool getSelectorsName(Infra::TVector<Infra::CString>& names) const;

    bool getIntValue(int64_t& value) const;
    /// The stream channel's destination belongs to the library: writing it fails with 0x1000000A.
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
    /// Both refuse an invisible entry. An unknown symbol gives false and no error.
    bool setEnumValue(uint64_t value);
    bool setEnumValueBySymbol(const Infra::CString& symbol);
    /// Appends the entries that are available and visible. The two look-ups know only these.
    bool getEnumEntry(Infra::TVector<SEnumEntry>& entries) const;
    bool getEnumSymbolByValue(uint64_t value, Infra::CString& symbol) const;
    bool getEnumValueBySymbol(Infra::CString symbol, uint64_t& value) const;

    bool getRegLength(int64_t& length) const;
    bool getRegBuffer(uint8_t* buffer, int64_t length) const;
    bool setRegBuffer(const uint8_t* buffer, int64_t length);

    bool execute();
    /// Also true when the camera cannot tell, so that a loop waiting for it ends.
    bool isDone();

    /// Of an integer, float, enumeration, boolean or string. When the value cannot be read the last error says so, but
    /// the result is still true, with the text of a zero value.
    bool getValueAsString(Infra::CString& text) const;

    /// While on, value reads of this feature, through any node, go to the device.
    bool setIgnoreCacheEnable(bool on);

private:
    Memory::TSharedPtr<Impl> m_impl;
};

} // namespace Korva::GenICam
