#pragma once

#include "core/camera/TransportLayer.h"
#include "genapi/NodeMapRef.h"

#include <memory>

namespace Korva::GenICam {

/// A device's description file, as it was downloaded.
struct DescriptionFile {
    std::string name;
    std::string bytes;

    bool isZipped() const;
};

/// Whoever uses a node holds its map by this pointer, which also keeps the map's port alive. So a reconnect can replace
/// a camera's map, or the camera can go, while other threads still work with the old nodes.
using NodeMapPtr = std::shared_ptr<GenApi::CNodeMapRef>;

/// Builds the node map of a description, for binding to `port`. Throws when the file is unusable.
NodeMapPtr buildNodeMap(const DescriptionFile& file, const Memory::TSharedPtr<CTransportLayer>& port);

/// For each chunk port of the map, the features that it feeds: the nearest first, each once.
CTransportLayer::ChunkMap findChunkFeatures(const GenApi::CNodeMapRef& nodeMap);

} // namespace Korva::GenICam
