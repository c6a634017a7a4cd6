#pragma once

#include "genapi/NameIndex.h"
#include "genapi/nodes/Node.h"

#include <memory>
#include <mutex>
#include <unordered_map>

namespace GenApi {

class Port;

/// Ends the whole load, whereas any other fault found in a node only disables that node.
class DescriptionTooComplex : public RuntimeException {
public:
    using RuntimeException::RuntimeException;
};

/// Owns the nodes of one description, and what they share: the lock, the limits on an evaluation, and the spreading of
/// a change to caches and callbacks. The set of nodes and their links are fixed once it is constructed.
class NodeMap {
public:
    explicit NodeMap(std::string_view xml);
    ~NodeMap();

    Node* find(std::string_view name) const { return m_nodesByName.find(name); }
    const std::vector<std::unique_ptr<Node>>& nodes() const { return m_nodes; }
    const std::vector<Port*>& ports() const { return m_ports; }
    /// The nodes that have an EventID, ports or not.
    const std::vector<Node*>& eventNodes() const { return m_eventNodes; }

    bool connect(IPort* port, std::string_view portName);
    void poll(int64_t elapsedMs);

    [[nodiscard]] std::unique_lock<std::recursive_mutex> lock() { return std::unique_lock(m_mutex); }

    /// Runs `change` under the lock, and then, even if it failed half way, the callbacks of the nodes that it changed.
    void modify(auto change)
    {
        const auto guard = lock();
        try {
            change();
        } catch (...) {
            runCallbacks();
            throw;
        }
        runCallbacks();
    }

    // For nodes that are being loaded.

    /// The node of this name; for a dangling reference, a stand-in that throws when it is used.
    Node& resolve(std::string_view name);
    /// Makes a node of an IntSwissKnife element inside a register's.
    Node& addInlineFormula(const Node& owner, pugi::xml_node element);
    void countLoadWork(const Property& property);

    // For nodes that hold the lock.

    enum class Notify { No, Yes };
    /// Drops the caches that depend on the changed nodes, but not their own, and queues the callbacks of all of them.
    void spreadChange(std::vector<Node*> changed, Notify notify = Notify::Yes);
    void spreadChange(Node& changed) { spreadChange({&changed}, Notify::Yes); }
    /// Drops the caches that the value and the bounds of `node` come from.
    void expire(Node& node) { expire(node, ++m_walk); }
    /// For nodes that changed in the device: expires them, and spreads their change.
    void refresh(std::vector<Node*> changed);
    /// The least cacheable mode among `node` and its sources.
    ECachingMode cachingModeOf(Node& node);

    /// Held while a node works out an answer. Throws if the node is faulty, or the evaluation exceeds its limits.
    class Step {
    public:
        explicit Step(Node& node, size_t work = 1);
        ~Step() { --m_map.m_depth; }
        Step(const Step&) = delete;
        Step& operator=(const Step&) = delete;

    private:
        NodeMap& m_map;
    };

private:
    void parse(std::string_view xml);
    void createNodes(pugi::xml_node parent, int depth);
    void createEntries(Node& enumeration, pugi::xml_node element);
    Node* add(std::string_view tag, Node::Origin origin);
    void countNode() const;
    void loadNodes();
    static void markReachable(Node& start, Node::Role along, bool Node::*mark);

    void expire(Node& node, uint64_t walk);
    void visitSources(Node& start, uint64_t walk, bool withBounds, auto visit);
    void runCallbacks();

    /// Nodes keep views of its texts, and read their descriptive texts from it on demand.
    pugi::xml_document m_document;
    std::vector<std::unique_ptr<Node>> m_nodes;
    NameIndex m_nodesByName;
    std::unordered_map<std::string_view, std::unique_ptr<Node>> m_missingNodes;
    std::vector<Port*> m_ports;
    std::vector<Node*> m_eventNodes;
    std::vector<Node*> m_polledNodes;
    size_t m_loadWork = 0;

    std::recursive_mutex m_mutex;
    int m_depth = 0;
    size_t m_work = 0;
    /// Numbers the walks over the graph; a node is visited when its mark equals the walk's number.
    uint64_t m_walk = 0;
    std::vector<Node*> m_changedNodes;
};

} // namespace GenApi
