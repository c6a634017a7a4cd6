#pragma once

#include "genapi/NodeMapRef.h"

#include <bit>

namespace GenApi {

/// Feeds the chunks of a payload to the ports that have their ChunkID. Keeps the (loaded) node map alive.
class CChunkAdapter {
public:
    virtual ~CChunkAdapter() = default;

    /// Makes the chunk features read from this payload; those whose chunk it lacks become unavailable.
    /// The bytes that the features can reach are copied, so the payload is free again on return.
    /// A payload whose trailers do not add up detaches all chunks and throws.
    void AttachBuffer(const uint8_t* payload, int64_t length);
    /// Makes all chunk features unavailable.
    void DetachBuffer();

protected:
    CChunkAdapter(const CNodeMapRef& map, std::endian trailerOrder);

private:
    std::shared_ptr<NodeMap> m_map;
    std::endian m_trailerOrder;
};

class CChunkAdapterGEV final : public CChunkAdapter {
public:
    explicit CChunkAdapterGEV(const CNodeMapRef& map) : CChunkAdapter(map, std::endian::big) {}
};

class CChunkAdapterU3V final : public CChunkAdapter {
public:
    explicit CChunkAdapterU3V(const CNodeMapRef& map) : CChunkAdapter(map, std::endian::little) {}
};

} // namespace GenApi
