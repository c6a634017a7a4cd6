#pragma once

#include "genapi/Interfaces.h"

#include <memory>

namespace GenApi {

class NodeMap;

/// Holds a node map, and so its nodes. Empty until it is loaded, which must not overlap another call on it.
class CNodeMapRef {
public:
    explicit CNodeMapRef(std::string deviceName = "Device");

    /// Both copy the bytes, which may end in padding. They throw if the file as a whole is unusable or a map is already
    /// loaded; a faulty node only throws when it is used.
    void _LoadXMLFromString(std::string_view xml);
    void _LoadXMLFromZIPData(const void* data, size_t size);

    bool isLoaded() const { return m_map != nullptr; }
    const std::string& _GetDeviceName() const { return m_deviceName; }

    /// Binds the port node `portName` and forgets all cached values; false if there is no such port node.
    /// The map does not own `port`: before destroying it, bind null, which waits for an access in progress and makes
    /// the port's features unavailable.
    bool _Connect(IPort* port, std::string_view portName = "Device");

    /// Null if there is no such node.
    INode* _GetNode(std::string_view name) const;
    /// Replaces `nodes` by all nodes, in the description's order.
    void _GetNodes(node_vector& nodes) const;

    /// Advances the polling clocks. A node whose PollingTime has passed is read anew next time, and reports a change.
    void _Poll(int64_t elapsedMs);

private:
    friend class CChunkAdapter;
    friend class CEventAdapterGEV;

    /// Throws if nothing is loaded.
    const std::shared_ptr<NodeMap>& loadedMap() const;

    std::string m_deviceName;
    std::shared_ptr<NodeMap> m_map;
};

} // namespace GenApi
