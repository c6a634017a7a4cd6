/*
 * Builds a node map from a description file and works out which features depend on each chunk of a
 * frame. Chunk ports are grouped by chunk id, and from each group the walk climbs through the
 * parents to collect feature names.
 */
#include "core/camera/Description.h"

#include "core/Errors.h"

#include <charconv>
#include <set>

namespace Korva::GenICam {

using GenApi::INode;

namespace {

constexpr uint32_t UnreadableChunkId = 0xFFFFFFFF;

// Members are destroyed in reverse order, so the node map goes before the port.
struct BoundNodeMap {
    Memory::TSharedPtr<CTransportLayer> port;
    GenApi::CNodeMapRef nodeMap;
};

using PortsByChunk = std::map<uint32_t, GenApi::node_vector>;

void addIfChunkPort(INode* node, PortsByChunk& ports)
{
    if (node->GetPrincipalInterfaceType() != GenApi::intfIPort)
        return;

    auto* port = dynamic_cast<GenApi::IChunkPort*>(node);
    if (!port) {
        QX_FAIL(CoreError::Refused, "invalid portPtr(%p).", static_cast<void*>(node));
        return;
    }

    const std::string text = port->GetChunkID();
    if (text.empty())
        return;
    // from_chars leaves the value alone when it fails, so unreadable ids share this key. The text
    // is hexadecimal: "10" gives 16.
    uint32_t chunkId = UnreadableChunkId;
    std::from_chars(text.data(), text.data() + text.size(), chunkId, 16);
    ports[chunkId].push_back(node);
}

CTransportLayer::FeatureNames featuresFedBy(GenApi::node_vector nodes)
{
    CTransportLayer::FeatureNames features;
    // Nodes can share parents; this set lists each once and ends the walk on cycles.
    std::set<INode*> seen(nodes.begin(), nodes.end());
    GenApi::node_vector parents;

    // `nodes` grows while it is walked.
    for (size_t i = 0; i < nodes.size(); ++i) {
        const INode& node = *nodes[i];
        // Categories only group features, so they are neither listed nor climbed through.
        if (node.GetPrincipalInterfaceType() == GenApi::intfICategory)
            continue;
        if (node.IsFeature())
            features.push_back(node.GetName());

        node.GetParents(parents);
        for (INode* parent : parents) {
            if (seen.insert(parent).second)
                nodes.push_back(parent);
        }
    }
    return features;
}

} // namespace

bool DescriptionFile::isZipped() const
{
    return name == "zip" || name.ends_with(".zip");
}

NodeMapPtr buildNodeMap(const DescriptionFile& file, const Memory::TSharedPtr<CTransportLayer>& port)
{
    const auto bound = std::make_shared<BoundNodeMap>();
    bound->port = port;
    if (file.isZipped())
        bound->nodeMap._LoadXMLFromZIPData(file.bytes.data(), file.bytes.size());
    else
        bound->nodeMap._LoadXMLFromString(file.bytes);
    // The pointer shares ownership of the whole pair, so holding the node map keeps its port
    // alive.
    return {bound, &bound->nodeMap};
}

CTransportLayer::ChunkMap findChunkFeatures(const GenApi::CNodeMapRef& nodeMap)
{
    GenApi::node_vector nodes;
    nodeMap._GetNodes(nodes);

    PortsByChunk ports;
    for (INode* node : nodes)
        reportingExceptions([&] { addIfChunkPort(node, ports); });

    CTransportLayer::ChunkMap chunks;
    // The right side is evaluated first, so a walk that throws leaves no entry.
    for (const auto& chunk : ports)
        reportingExceptions([&] { chunks[chunk.first] = featuresFedBy(chunk.second); });
    return chunks;
}

} // namespace Korva::GenICam
