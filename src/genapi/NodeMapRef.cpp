#include "genapi/NodeMapRef.h"

#include "genapi/Archive.h"
#include "genapi/NodeMap.h"

namespace GenApi {

CNodeMapRef::CNodeMapRef(std::string deviceName) : m_deviceName(std::move(deviceName)) {}

void CNodeMapRef::_LoadXMLFromString(std::string_view xml)
{
    if (m_map)
        throw RuntimeException("Node map already created");
    m_map = std::make_shared<NodeMap>(xml);
}

void CNodeMapRef::_LoadXMLFromZIPData(const void* data, size_t size)
{
    _LoadXMLFromString(unzipDescription({static_cast<const char*>(data), size}));
}

bool CNodeMapRef::_Connect(IPort* port, std::string_view portName)
{
    return m_map && m_map->connect(port, portName);
}

INode* CNodeMapRef::_GetNode(std::string_view name) const
{
    return m_map ? m_map->find(name) : nullptr;
}

void CNodeMapRef::_GetNodes(node_vector& nodes) const
{
    nodes.clear();
    if (!m_map)
        return;
    for (const auto& node : m_map->nodes())
        nodes.push_back(node.get());
}

void CNodeMapRef::_Poll(int64_t elapsedMs)
{
    if (m_map)
        m_map->poll(elapsedMs);
}

const std::shared_ptr<NodeMap>& CNodeMapRef::loadedMap() const
{
    if (!m_map)
        throw RuntimeException("No node map is loaded for " + m_deviceName);
    return m_map;
}

} // namespace GenApi
