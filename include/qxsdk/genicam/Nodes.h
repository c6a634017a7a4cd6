#pragma once

#include "qxsdk/core/FeatureTypes.h"
#include "qxsdk/genicam/Camera.h"

#include <cstdint>
#include <memory>

namespace Korva::GenICam {

class CInternalParameterNode;

/// One feature of an open camera, by its GenICam name:
///
///     CIntNode width(camera, "Width");
///     if (!width.setValue(640))
///         std::puts(Infra::getErrMsg(Infra::getLastError()));
///
/// Making a node looks the feature up; copying one does not. A node holds no value, and does not keep its camera. Make
/// nodes after connect(), and anew after each reconnection. Any thread may use a node while none assigns to it.
///
/// A call that fails answers false and leaves its outputs alone. On a node that is not valid it does no more; otherwise
/// it sets the last error: 0x10000004 for a feature of another type, and for a read or a write that the feature's
/// access mode refuses; 8 for a value that the camera refuses, a command that it does not take now, or a failing
/// camera. Limits and entries are given whatever the access mode. A symbol or a value that no entry has leaves the last
/// error as it was.
class QX_API CNodeBase {
public:
    /// Never fails: without a camera or such a feature the node is not valid.
    CNodeBase(const ICameraPtr& camera, const char* featureName);
    virtual ~CNodeBase();

    /// Whether the camera still exists and has the feature.
    bool isValid() const;
    /// Whether the camera's present state offers the feature.
    bool isAvailable() const;
    /// Whether it may be read, or written, now.
    bool isReadable() const;
    bool isWriteable() const;
    /// Whether it belongs in a stored configuration.
    bool isStreamable() const;
    /// featureTypeUnknown when the camera lacks the feature; featureTypeUndefined when there is no camera to ask.
    EFeatureType getType() const;

protected:
    CNodeBase(const CNodeBase& other);
    CNodeBase& operator=(const CNodeBase& other);

    /// Only while isValid().
    CInternalParameterNode& node() const;

private:
    using Holder = Memory::TSharedPtr<CInternalParameterNode>;

    std::unique_ptr<Holder> m_holder; // never null
};

/// An integer feature.
class QX_API CIntNode : public CNodeBase {
public:
    using CNodeBase::CNodeBase;

    bool getValue(int64_t& value) const;
    /// The value must be the minimum plus a multiple of the increment, and at most the maximum.
    bool setValue(int64_t value);
    /// The present limits, which may follow other features.
    bool getMinVal(int64_t& minimum) const;
    bool getMaxVal(int64_t& maximum) const;
    bool getIncrement(int64_t& increment) const;
};

/// A floating-point feature.
class QX_API CDoubleNode : public CNodeBase {
public:
    using CNodeBase::CNodeBase;

    bool getValue(double& value) const;
    /// The value must lie within the limits.
    bool setValue(double value);
    /// The present limits, which may follow other features.
    bool getMinVal(double& minimum) const;
    bool getMaxVal(double& maximum) const;
};

/// An enumeration feature. Its entries are those that are available and visible at the time of the call.
class QX_API CEnumNode : public CNodeBase {
public:
    using CNodeBase::CNodeBase;

    /// Read and choose the current entry by its number.
    bool getValue(uint64_t& value) const;
    bool setValue(uint64_t value);
    /// Read and choose it by its symbol. Reading fails when no entry has the current value.
    bool getValueSymbol(Infra::CString& symbol) const;
    bool setValueBySymbol(const Infra::CString& symbol);

    /// Translate between the symbol and the number of an entry.
    bool getValueBySymbol(Infra::CString symbol, uint64_t& value) const;
    bool getSymbolByValue(uint64_t value, Infra::CString& symbol) const;
    /// The symbols of all entries; empty on failure.
    Infra::TVector<Infra::CString> getEnumSymbolList() const;
};

/// A feature that is on or off.
class QX_API CBoolNode : public CNodeBase {
public:
    using CNodeBase::CNodeBase;

    bool getValue(bool& value) const;
    bool setValue(bool value);
};

/// A command.
class QX_API CCmdNode : public CNodeBase {
public:
    using CNodeBase::CNodeBase;

    /// Returns when the camera has accepted the command, which may be before it has carried it out.
    bool execute();
};

/// A text feature; or an integer that is shown as an address or in hexadecimal, whose low 32 bits are read and written
/// as a dotted text such as "192.168.1.100".
class QX_API CStringNode : public CNodeBase {
public:
    using CNodeBase::CNodeBase;

    bool getValue(Infra::CString& value);
    /// For an integer, any text but four numbers from 0 to 255 gives false, and no last error.
    bool setValue(const Infra::CString& value);
};

} // namespace Korva::GenICam
