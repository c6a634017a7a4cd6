#pragma once

#include "genapi/nodes/Node.h"

namespace GenApi {

/// A node whose number is its own (Value), another node's (pValue), or one of several that pIndex chooses from.
class ValueNode : public Node {
public:
    using Node::Node;

protected:
    void loadProperty(const Property& property) override;
    void finishLoading() override;
    EAccessMode ownAccess() override;
    Number readValue(ReadOptions options) override;
    void writeValue(Number value, bool verify) override;
    Node* target() const override { return m_value.node; }
    Node* presentTarget() override { return current().node; }

    /// Where the value is at present.
    Operand& current(bool ignoreCache = false);

private:
    /// With an index, the default.
    Operand m_value;
    Node* m_index = nullptr;
    std::vector<std::pair<int64_t, Operand>> m_indexed;
    std::vector<Node*> m_copies;
};

/// The kinds Integer and Float. A limit that is not given is that of the node behind the value.
class BoundedValue : public ValueNode {
public:
    using ValueNode::ValueNode;

private:
    void loadProperty(const Property& property) override;
    Number readMinimum() override;
    Number readMaximum() override;
    int64_t readIncrement() override;

    Operand m_min;
    Operand m_max;
    Operand m_inc;
};

/// To other nodes it is the number 0 or 1.
class BooleanNode final : public ValueNode, public IBoolean {
public:
    explicit BooleanNode(Origin&& origin) : ValueNode(std::move(origin), intfIBoolean) {}

    bool GetValue(bool verify, bool ignoreCache) override { return get(verify, {ignoreCache}).isTrue(); }
    void SetValue(bool on, bool verify) override { set(int64_t{on}, verify); }

private:
    void loadProperty(const Property& property) override;
    Number readValue(ReadOptions options) override;
    void writeValue(Number value, bool verify) override;
    Number readMinimum() override { return int64_t{0}; }
    Number readMaximum() override { return int64_t{1}; }

    int64_t m_on = 1;
    int64_t m_off = 0;
};

class Command final : public ValueNode, public ICommand {
public:
    explicit Command(Origin&& origin) : ValueNode(std::move(origin), intfICommand) {}

    void Execute(bool verify) override;
    bool IsDone(bool verify) override;

private:
    void loadProperty(const Property& property) override;
    void finishLoading() override;
    void writeValue(Number value, bool verify) override;
    bool poll() override;
    void checkPending();

    Operand m_commandValue;
    /// The value written by an Execute that was not yet seen to be done.
    std::optional<int64_t> m_pending;
};

} // namespace GenApi
