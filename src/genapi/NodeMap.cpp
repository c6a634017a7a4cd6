#include "genapi/NodeMap.h"

#include "genapi/Limits.h"
#include "genapi/nodes/Port.h"

namespace GenApi {

NodeMap::Step::Step(Node& node, size_t work) : m_map(node.m_map)
{
    m_map.m_work = (m_map.m_depth == 0 ? 0 : m_map.m_work) + work;
    if (!node.m_fault.empty())
        node.fail(node.m_fault);
    if (m_map.m_depth >= Limits::ChainDepth)
        node.fail("it is part of a reference cycle, or of too long a chain");
    if (m_map.m_work > Limits::EvaluationWork)
        node.fail("the evaluation takes too many steps");
    ++m_map.m_depth;
}

bool NodeMap::connect(IPort* port, std::string_view portName)
{
    auto* node = dynamic_cast<Port*>(find(portName));
    if (!node)
        return false;

    const auto guard = lock();
    node->bind(port);
    for (const auto& each : m_nodes)
        each->dropCache();
    return true;
}

void NodeMap::poll(int64_t elapsedMs)
{
    modify([&] {
        // A node that fails must not starve those after it.
        std::exception_ptr failure;
        std::vector<Node*> due;
        for (Node* node : m_polledNodes) {
            try {
                if (node->advancePolling(elapsedMs))
                    due.push_back(node);
            } catch (const GenericException&) {
                failure = std::current_exception();
            }
        }
        refresh(std::move(due));
        if (failure)
            std::rethrow_exception(failure);
    });
}

void NodeMap::visitSources(Node& start, uint64_t walk, bool withBounds, auto visit)
{
    std::vector<Node*> pending;
    for (Node* node = &start;; node = pending.back(), pending.pop_back()) {
        if (std::exchange(node->m_sourceMark, walk) != walk) {
            visit(*node);
            m_work += node->m_links.size();
            for (const Node::Link& link : node->m_links) {
                if (link.role == Node::Role::Source || (withBounds && link.role == Node::Role::Bound))
                    pending.push_back(link.node);
            }
        }
        if (pending.empty())
            return;
    }
}

void NodeMap::expire(Node& node, uint64_t walk)
{
    visitSources(node, walk, true, [](Node& source) { source.dropCache(); });
}

void NodeMap::refresh(std::vector<Node*> changed)
{
    const uint64_t walk = ++m_walk;
    for (Node* node : changed)
        expire(*node, walk);
    spreadChange(std::move(changed));
}

ECachingMode NodeMap::cachingModeOf(Node& node)
{
    const auto guard = lock();
    ECachingMode mode = WriteThrough;
    visitSources(node, ++m_walk, false, [&](const Node& source) {
        if (mode != NoCache && source.m_cachingMode != WriteThrough)
            mode = source.m_cachingMode;
    });
    return mode;
}

void NodeMap::spreadChange(std::vector<Node*> changed, Notify notify)
{
    const uint64_t walk = ++m_walk;
    for (Node* node : changed)
        node->m_changeMark = walk;

    for (size_t i = 0; i < changed.size(); ++i) {
        Node& node = *changed[i];
        m_work += node.m_links.size();
        if (notify == Notify::Yes && !node.m_callbacks.empty() && !std::exchange(node.m_awaitsCallbacks, true))
            m_changedNodes.push_back(&node);

        for (const Node::Link& link : node.m_links) {
            if (link.role == Node::Role::Invalidated)
                expire(*link.node, walk);
            else if (link.role == Node::Role::User)
                link.node->dropCache();
            else
                continue;
            if (std::exchange(link.node->m_changeMark, walk) != walk)
                changed.push_back(link.node);
        }
    }
}

void NodeMap::runCallbacks()
{
    // A callback may write features in its turn, which starts a list of its own.
    const std::vector<Node*> changed = std::exchange(m_changedNodes, {});
    for (Node* node : changed)
        node->m_awaitsCallbacks = false;
    for (Node* node : changed)
        node->runCallbacks();
}

} // namespace GenApi
