#include "genapi/NodeMap.h"

#include "genapi/Limits.h"
#include "genapi/nodes/Category.h"
#include "genapi/nodes/Enumeration.h"
#include "genapi/nodes/FormulaNodes.h"
#include "genapi/nodes/NumericRegisters.h"
#include "genapi/nodes/Port.h"
#include "genapi/nodes/Strings.h"
#include "genapi/nodes/Typed.h"
#include "genapi/nodes/ValueNodes.h"

#include <algorithm>

namespace GenApi {

namespace {

template <typename Kind>
std::unique_ptr<Node> create(Node::Origin&& origin)
{
    return std::make_unique<Kind>(std::move(origin));
}

struct NodeKind {
    std::string_view tag;
    std::unique_ptr<Node> (*create)(Node::Origin&&);
};

constexpr NodeKind NodeKinds[] = {
    {"Node", create<Node>},
    {"Category", create<Category>},
    {"Integer", create<AsInteger<BoundedValue>>},
    {"IntReg", create<AsInteger<IntegerRegister>>},
    {"MaskedIntReg", create<AsInteger<IntegerRegister>>},
    {"IntConverter", create<AsInteger<Converter>>},
    {"IntSwissKnife", create<AsInteger<SwissKnife>>},
    {"Float", create<AsFloat<BoundedValue>>},
    {"FloatReg", create<AsFloat<FloatRegister>>},
    {"Converter", create<AsFloat<Converter>>},
    {"SwissKnife", create<AsFloat<SwissKnife>>},
    {"Boolean", create<BooleanNode>},
    {"Enumeration", create<Enumeration>},
    {"EnumEntry", create<EnumEntry>},
    {"Command", create<Command>},
    {"String", create<AsString<StringValue>>},
    {"StringReg", create<AsString<StringRegister>>},
    {"Register", create<Register>},
    {"Port", create<Port>},
};

std::string_view nameOf(pugi::xml_node element)
{
    return element.attribute("Name").value();
}

/// Devices serve whole memory regions, filled up with zeros or erased flash.
std::string_view withoutPadding(std::string_view xml)
{
    const bool isWide = xml.substr(0, 4).find('\0') != xml.npos;
    return isWide ? xml : xml.substr(0, xml.find('\0'));
}

} // namespace

NodeMap::NodeMap(std::string_view xml)
{
    parse(withoutPadding(xml));
    createNodes(m_document.document_element(), 0);
    loadNodes();

    if (Node* root = find("Root"))
        markReachable(*root, Node::Role::Member, &Node::m_isFeature);
    for (Port* port : m_ports) {
        if (port->isChunkPort() || port->eventId())
            markReachable(*port, Node::Role::User, &Node::m_usesAttachedData);
    }
}

NodeMap::~NodeMap() = default;

void NodeMap::parse(std::string_view xml)
{
    if (xml.size() > Limits::DescriptionBytes)
        throw RuntimeException("The description is too large");
    const auto result = m_document.load_buffer(xml.data(), xml.size(), pugi::parse_default | pugi::parse_embed_pcdata);
    if (!result)
        throw RuntimeException("Broken XML at byte " + std::to_string(result.offset) + ": " + result.description());

    const pugi::xml_node root = m_document.document_element();
    if (std::string_view(root.name()) != "RegisterDescription")
        throw RuntimeException("The XML's root element is not RegisterDescription");
    if (root.attribute("SchemaMajorVersion").as_int(1) != 1)
        throw RuntimeException("The description's schema version is not 1.x");
}

void NodeMap::createNodes(pugi::xml_node parent, int depth)
{
    if (depth > Limits::GroupDepth)
        throw RuntimeException("The description's groups are nested too deeply");

    for (pugi::xml_node element = parent.first_child(); element; element = element.next_sibling()) {
        const std::string_view tag = element.name();
        if (tag == "Group") {
            createNodes(element, depth + 1);
        } else if (tag == "StructReg") {
            for (const pugi::xml_node entry : element.children("StructEntry"))
                add("MaskedIntReg", {*this, std::string(nameOf(entry)), entry, element});
        } else if (Node* node = add(tag, {*this, std::string(nameOf(element)), element});
                   node && tag == "Enumeration") {
            createEntries(*node, element);
        }
    }
}

void NodeMap::createEntries(Node& enumeration, pugi::xml_node element)
{
    const std::string prefix = "EnumEntry_" + enumeration.GetName() + "_";
    for (const pugi::xml_node child : element.children("EnumEntry")) {
        std::string_view symbol = Property(child.child("Symbolic")).text();
        if (symbol.empty())
            symbol = nameOf(child).substr(nameOf(child).starts_with(prefix) ? prefix.size() : 0);
        if (auto* entry = static_cast<EnumEntry*>(add("EnumEntry", {*this, prefix + std::string(symbol), child}))) {
            entry->setSymbol(symbol);
            static_cast<Enumeration&>(enumeration).addEntry(*entry);
        }
    }
}

Node* NodeMap::add(std::string_view tag, Node::Origin origin)
{
    const auto kind = std::ranges::find(NodeKinds, tag, &NodeKind::tag);
    if (kind == std::end(NodeKinds) || origin.name.empty() || origin.name.size() > Limits::NameLength)
        return nullptr;
    countNode();

    Node* node = m_nodes.emplace_back(kind->create(std::move(origin))).get();
    m_nodesByName.insert(*node);
    if (node->GetPrincipalInterfaceType() == intfIPort)
        m_ports.push_back(static_cast<Port*>(node));
    return node;
}

void NodeMap::countNode() const
{
    if (m_nodes.size() + m_missingNodes.size() >= Limits::Nodes)
        throw DescriptionTooComplex("The description has too many nodes");
}

void NodeMap::countLoadWork(const Property& property)
{
    m_loadWork += 1 + property.rawSize() / 32;
    if (m_loadWork > Limits::LoadWork)
        throw DescriptionTooComplex("The description has too many elements");
}

void NodeMap::loadNodes()
{
    // Loading a node can append the formulas inside its address.
    for (size_t i = 0; i < m_nodes.size(); ++i) {
        Node* node = m_nodes[i].get();
        node->load();
        if (node->eventId())
            m_eventNodes.push_back(node);
        if (node->m_pollingTimeMs > 0)
            m_polledNodes.push_back(node);
    }
}

void NodeMap::markReachable(Node& start, Node::Role along, bool Node::*mark)
{
    std::vector<Node*> pending{&start};
    while (!pending.empty()) {
        Node* node = pending.back();
        pending.pop_back();
        if (std::exchange(node->*mark, true))
            continue;
        for (const Node::Link& link : node->m_links) {
            if (link.role == along)
                pending.push_back(link.node);
        }
    }
}

Node& NodeMap::resolve(std::string_view name)
{
    if (Node* node = find(name))
        return *node;
    std::unique_ptr<Node>& standIn = m_missingNodes[name];
    if (!standIn) {
        countNode();
        standIn = create<Node>({*this, std::string(name.substr(0, Limits::NameLength))});
        standIn->m_fault = "it is referred to, but does not exist";
    }
    return *standIn;
}

Node& NodeMap::addInlineFormula(const Node& owner, pugi::xml_node element)
{
    const std::string_view name = nameOf(element).empty() ? owner.GetName() : nameOf(element);
    return *add("IntSwissKnife", {*this, std::string(name.substr(0, Limits::NameLength)), element});
}

} // namespace GenApi
