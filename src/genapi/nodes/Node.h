#pragma once

#include "genapi/Exception.h"
#include "genapi/Interfaces.h"
#include "genapi/Property.h"

namespace GenApi {

class NodeMap;

struct ReadOptions {
    bool ignoreCache = false;
    /// An enumeration then answers with its entry's NumericValue.
    bool asReal = false;
};

/// What both modes allow.
EAccessMode combine(EAccessMode a, EAccessMode b);

/// What all nodes share, and by itself the kind "Node".
///
/// Only registers cache; every other value is worked out from them on demand, so it cannot go stale.
/// The public calls in lower case are how nodes use one another. They need the map's lock, and do not check the access
/// mode, which the feature at the top of a chain has gathered from all below it.
class Node : public INode {
public:
    struct Origin {
        NodeMap& map;
        std::string name;
        pugi::xml_node element;
        /// For a StructEntry, the StructReg, whose properties hold unless the entry has its own.
        pugi::xml_node defaults;
    };

    explicit Node(Origin&& origin, EInterfaceType type = intfIBase);

    const std::string& GetName() const final { return m_name; }
    std::string GetDisplayName() const override;
    std::string GetDescription() const final { return describe("Description"); }
    std::string GetToolTip() const final { return describe("ToolTip"); }
    ENameSpace GetNameSpace() const final;
    EVisibility GetVisibility() const final;
    ECachingMode GetCachingMode() const final;
    EInterfaceType GetPrincipalInterfaceType() const final { return m_type; }
    bool IsStreamable() const final { return property("Streamable").isYes(); }
    bool IsFeature() const final { return m_isFeature; }
    EAccessMode GetAccessMode() final;
    void GetParents(node_vector& parents) const final;
    void GetSelectingFeatures(node_vector& selectors) const final;
    bool GetProperty(std::string_view name, std::string& value, std::string& attribute) const final;
    CallbackHandleType RegisterCallback(NodeCallback callback) final;
    bool DeregisterCallback(CallbackHandleType handle) final;

    EAccessMode access();

    // Numbers come out as reals from a float node and as integers from any other.
    Number value(ReadOptions options = {});
    void assign(Number value, bool verify);
    /// Throws if a verified `assign` would refuse the value at this node.
    void check(Number value);
    Number minimum();
    Number maximum();
    int64_t increment();

    std::string text(bool ignoreCache);
    void assignText(std::string_view text);
    int64_t maxLength();

    bool isFloat() const { return m_type == intfIFloat; }
    bool isFaulty() const { return !m_fault.empty(); }
    std::optional<uint64_t> eventId() const { return m_eventId; }
    /// Where a write to this node ends at present: a register, or a node that holds its value itself.
    Node& terminal();

    template <typename Exception = RuntimeException>
    [[noreturn]] void fail(const std::string& reason) const
    {
        throw Exception("Node '" + m_name + "': " + reason);
    }

    /// What the node at the other end of a link is to this one.
    enum class Role : uint8_t {
        Source,      ///< This node's value is made from it.
        Bound,       ///< This node's limits are made from it.
        Input,       ///< Anything else that this node consults: a condition, an index, an address, a port.
        User,        ///< The other end of those three.
        Member,      ///< This category lists it.
        Category,    ///< The other end of Member.
        Invalidated, ///< It goes stale when this node changes.
        Selector     ///< It selects this node.
    };

    /// Links this node to one that it uses, and back.
    Node& use(Node& other, Role role);
    Node& use(std::string_view name, Role role);

protected:
    /// Takes one child element. An override passes those that it does not know to its base.
    virtual void loadProperty(const Property& property);
    /// Throws if something required was missing.
    virtual void finishLoading() {}
    static void require(bool present, const char* tag);

    /// The access mode before this node's conditions and ImposedAccessMode.
    virtual EAccessMode ownAccess() { return RO; }
    virtual Number readValue(ReadOptions options);
    virtual void writeValue(Number value, bool verify);
    /// Turns a number into one of this node's type.
    virtual Number accept(Number value);
    virtual void checkValue(Number value);
    virtual Number readMinimum() { return Number::lowest(); }
    virtual Number readMaximum() { return Number::highest(); }
    virtual int64_t readIncrement() { return 1; }
    virtual std::string readText(bool ignoreCache);
    virtual void writeText(std::string_view text);
    virtual int64_t readMaxLength();
    /// The node behind pValue; with an index, the default one.
    virtual Node* target() const { return nullptr; }
    virtual Node* presentTarget() { return target(); }
    virtual void dropCache() {}
    /// Called when the PollingTime has passed; true if the node is to be treated as changed.
    virtual bool poll() { return true; }

    // The typed interfaces are made of these; they take the lock and check the access mode.
    Number get(bool verify, ReadOptions options);
    void set(Number value, bool verify);
    void requireReadable();
    void requireWritable();
    /// Throws if the node that pError names shows anything but 0.
    void checkDeviceError();
    /// How a value of this node is told to a user.
    virtual std::string describeValue(int64_t value) { return std::to_string(value); }

    /// Both are inherited along pValue.
    ERepresentation representation() const;
    std::string unit() const;

    /// The node's child element of this name, or an empty one.
    Property property(const char* tag) const;
    std::string describe(const char* tag) const { return property(tag).wholeText(); }
    void listLinks(node_vector& nodes, std::initializer_list<Role> roles) const;

    NodeMap& map() const { return m_map; }
    /// Whether the node depends in any way on a chunk or an event.
    bool usesAttachedData() const { return m_usesAttachedData; }
    ECachingMode ownCachingMode() const { return m_cachingMode; }

private:
    friend class NodeMap;

    struct Link {
        Node* node;
        Role role;
    };

    void load();
    void link(Node& other, Role role);
    EAccessMode conditionalAccess();
    Property inherited(const char* tag) const;
    bool advancePolling(int64_t elapsedMs);
    void runCallbacks();

    NodeMap& m_map;
    std::string m_name;
    pugi::xml_node m_element;
    pugi::xml_node m_defaults;
    /// Why the node's description is unusable; empty for a sound node.
    std::string m_fault;
    std::vector<Link> m_links;

    Node* m_isImplemented = nullptr;
    Node* m_isAvailable = nullptr;
    Node* m_isLocked = nullptr;
    Node* m_blockPolling = nullptr;
    Node* m_error = nullptr;
    std::optional<uint64_t> m_eventId;
    int64_t m_pollingTimeMs = 0;
    int64_t m_sincePollMs = 0;
    EInterfaceType m_type;
    EAccessMode m_imposedAccess = RW;
    ECachingMode m_cachingMode = WriteThrough;
    bool m_isFeature = false;
    bool m_usesAttachedData = false;

    bool m_isFindingAccess = false;
    bool m_awaitsCallbacks = false;
    uint64_t m_changeMark = 0;
    uint64_t m_sourceMark = 0;
    CallbackHandleType m_lastHandle = 0;
    std::vector<std::pair<CallbackHandleType, NodeCallback>> m_callbacks;
};

/// A property in either of its forms: a number (Min) or a node that gives one (pMin).
struct Operand {
    Operand() = default;
    Operand(Number number) : constant(number), isSet(true) {}
    Operand(Node& source) : node(&source), isSet(true) {}

    Number value(ReadOptions options = {}) const { return node ? node->value(options) : constant; }
    int64_t integer() const { return value().rounded(); }

    Node* node = nullptr;
    Number constant;
    bool isSet = false;
};

EAccessMode parseAccessMode(const Property& property);

} // namespace GenApi
