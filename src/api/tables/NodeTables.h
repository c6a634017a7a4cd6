#pragma once

#include "api/tables/Table.h"

namespace Korva::GenICam::Tables {

/// The node table of each node class.
template <class Node>
struct TNodeTable;
template <>
struct TNodeTable<CBoolNode> {
    using type = GENICAM_BoolNode;
};
template <>
struct TNodeTable<CCmdNode> {
    using type = GENICAM_CmdNode;
};
template <>
struct TNodeTable<CDoubleNode> {
    using type = GENICAM_DoubleNode;
};
template <>
struct TNodeTable<CEnumNode> {
    using type = GENICAM_EnumNode;
};
template <>
struct TNodeTable<CIntNode> {
    using type = GENICAM_IntNode;
};
template <>
struct TNodeTable<CStringNode> {
    using type = GENICAM_StringNode;
};

template <class Node>
using NodeTableOf = typename TNodeTable<Node>::type;

/// A node table by value, of zeros but for its slots and a new node object that shares the feature of `node`. It is
/// the caller's, who releases it once.
template <class Node>
NodeTableOf<Node> handOut(const Node& node);

} // namespace Korva::GenICam::Tables
