#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace GenApi {

/// Not implemented, not available, write-only, read-only, read and write.
enum EAccessMode { NI, NA, WO, RO, RW };

enum EVisibility { Beginner, Expert, Guru, Invisible, _UndefinedVisibility = 99 };
enum ECachingMode { NoCache, WriteThrough, WriteAround, _UndefinedCachingMode };
enum ENameSpace { Custom, Standard, _UndefinedNameSpace };

enum ERepresentation {
    Linear,
    Logarithmic,
    Boolean,
    PureNumber,
    HexNumber,
    IPV4Address,
    MACAddress,
    _UndefinedRepresentation
};

enum EInterfaceType {
    intfIValue,
    intfIBase,
    intfIInteger,
    intfIBoolean,
    intfICommand,
    intfIFloat,
    intfIString,
    intfIRegister,
    intfICategory,
    intfIEnumeration,
    intfIEnumEntry,
    intfIPort
};

constexpr bool IsImplemented(EAccessMode mode)
{
    return mode != NI;
}

constexpr bool IsAvailable(EAccessMode mode)
{
    return mode != NI && mode != NA;
}

constexpr bool IsReadable(EAccessMode mode)
{
    return mode == RO || mode == RW;
}

constexpr bool IsWritable(EAccessMode mode)
{
    return mode == WO || mode == RW;
}

/// The register space of a device, implemented by the owner of a node map. Bytes travel in the device's order.
class IPort {
public:
    virtual ~IPort() = default;

    virtual EAccessMode GetAccessMode() const = 0;
    /// Both transfer all `length` bytes or throw.
    virtual void Read(void* buffer, int64_t address, int64_t length) = 0;
    virtual void Write(const void* buffer, int64_t address, int64_t length) = 0;
};

class INode;
using node_vector = std::vector<INode*>;
using NodeCallback = std::function<void(INode*)>;
/// Never 0.
using CallbackHandleType = uint64_t;

/// One node of a map, which owns it. `dynamic_cast` gives the typed interface that GetPrincipalInterfaceType names.
class INode {
public:
    virtual ~INode() = default;

    virtual const std::string& GetName() const = 0;
    /// The name (of an entry: the symbol), unless the description gives another.
    virtual std::string GetDisplayName() const = 0;
    virtual std::string GetDescription() const = 0;
    virtual std::string GetToolTip() const = 0;
    virtual ENameSpace GetNameSpace() const = 0;
    virtual EVisibility GetVisibility() const = 0;
    /// The least cacheable mode among the registers that the value comes from.
    virtual ECachingMode GetCachingMode() const = 0;
    virtual EInterfaceType GetPrincipalInterfaceType() const = 0;
    virtual bool IsStreamable() const = 0;
    /// Whether the category "Root" leads to this node.
    virtual bool IsFeature() const = 0;

    /// May read the device. Throws if that fails, or if the node's description is faulty.
    virtual EAccessMode GetAccessMode() = 0;

    /// Replaces `parents` by the nodes that use this one, categories included, each once. Parents can form a cycle.
    virtual void GetParents(node_vector& parents) const = 0;
    /// Replaces `selectors` by the features that select this one.
    virtual void GetSelectingFeatures(node_vector& selectors) const = 0;
    /// The text of the node's elements called `name`, and of their attributes: several are joined by tabs, and
    /// integers are decimal. False if there is no such element.
    virtual bool GetProperty(std::string_view name, std::string& value, std::string& attribute) const = 0;

    /// `callback` is called when this node, or one that it depends on, was written, was polled, or got chunk or event
    /// data: once for each such operation, at its end, on its thread and inside the map's lock.
    virtual CallbackHandleType RegisterCallback(NodeCallback callback) = 0;
    /// On return the callback runs on no other thread and is not called again. False if the handle is unknown.
    virtual bool DeregisterCallback(CallbackHandleType handle) = 0;
};

// In the typed interfaces a read always checks the access mode; `verify` also checks the value read. A write with
// `verify` checks access mode, range and increment before anything reaches the port, and then throws if the node's
// pError shows that the device failed. `ignoreCache` reads the device even when the value is cached.

class IInteger {
public:
    virtual int64_t GetValue(bool verify = false, bool ignoreCache = false) = 0;
    virtual void SetValue(int64_t value, bool verify = true) = 0;
    virtual int64_t GetMin() = 0;
    virtual int64_t GetMax() = 0;
    virtual int64_t GetInc() = 0;
    virtual ERepresentation GetRepresentation() = 0;
    virtual std::string GetUnit() = 0;

protected:
    ~IInteger() = default;
};

class IFloat {
public:
    virtual double GetValue(bool verify = false, bool ignoreCache = false) = 0;
    /// Where the device holds an integer, the nearest one that it accepts is written.
    virtual void SetValue(double value, bool verify = true) = 0;
    virtual double GetMin() = 0;
    virtual double GetMax() = 0;
    virtual ERepresentation GetRepresentation() = 0;
    virtual std::string GetUnit() = 0;

protected:
    ~IFloat() = default;
};

class IBoolean {
public:
    virtual bool GetValue(bool verify = false, bool ignoreCache = false) = 0;
    virtual void SetValue(bool value, bool verify = true) = 0;

protected:
    ~IBoolean() = default;
};

class IString {
public:
    virtual std::string GetValue(bool verify = false, bool ignoreCache = false) = 0;
    virtual void SetValue(std::string_view value, bool verify = true) = 0;
    /// In bytes. A text of this length is stored without a terminator.
    virtual int64_t GetMaxLength() = 0;

protected:
    ~IString() = default;
};

/// Its node is named EnumEntry_<Enumeration>_<Symbol>.
class IEnumEntry {
public:
    virtual int64_t GetValue() = 0;
    virtual std::string GetSymbolic() const = 0;

protected:
    ~IEnumEntry() = default;
};

class IEnumeration {
public:
    virtual int64_t GetIntValue(bool verify = false, bool ignoreCache = false) = 0;
    /// With `verify` the value must be that of an available entry.
    virtual void SetIntValue(int64_t value, bool verify = true) = 0;
    /// Replaces `entries` by the entry nodes, available or not, in the description's order. Each is an IEnumEntry.
    virtual void GetEntries(node_vector& entries) = 0;

protected:
    ~IEnumeration() = default;
};

class ICommand {
public:
    virtual void Execute(bool verify = true) = 0;
    /// False while the device still shows the command value of the last Execute.
    /// With `verify` it throws if the command is done and its pError shows that it failed.
    virtual bool IsDone(bool verify = true) = 0;

protected:
    ~ICommand() = default;
};

class IRegister {
public:
    /// Both transfer the first `length` bytes of the register, and refuse more than it has.
    virtual void Get(uint8_t* buffer, int64_t length, bool verify = false, bool ignoreCache = false) = 0;
    virtual void Set(const uint8_t* buffer, int64_t length, bool verify = true) = 0;
    virtual int64_t GetLength() = 0;
    virtual int64_t GetAddress() = 0;

protected:
    ~IRegister() = default;
};

class ICategory {
public:
    /// Replaces `features` by the category's members, in order.
    virtual void GetFeatures(node_vector& features) const = 0;

protected:
    ~ICategory() = default;
};

/// Offered by every port node.
class IChunkPort {
public:
    /// Hexadecimal, without a prefix; empty for a port that is not fed by chunks.
    virtual std::string GetChunkID() = 0;

protected:
    ~IChunkPort() = default;
};

} // namespace GenApi
