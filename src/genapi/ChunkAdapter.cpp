#include "genapi/ChunkAdapter.h"

#include "genapi/NodeMap.h"
#include "genapi/nodes/Port.h"

namespace GenApi {

namespace {

/// Each chunk is its data followed by a trailer of two 32-bit words: the id and the length of the data.
constexpr size_t TrailerSize = 8;

/// Visits the chunks from the last to the first; false if the trailers do not lead exactly to the payload's start.
bool forEachChunk(Bytes payload, std::endian order, auto visit)
{
    while (payload.size() >= TrailerSize) {
        const Bytes trailer = payload.last(TrailerSize);
        const uint64_t length = decodeUnsigned(trailer.last(4), order);
        payload = payload.first(payload.size() - TrailerSize);
        if (length > payload.size())
            return false;
        visit(decodeUnsigned(trailer.first(4), order), payload.last(length));
        payload = payload.first(payload.size() - length);
    }
    return payload.empty();
}

struct Delivery {
    Port* port;
    uint64_t id;
    std::optional<Bytes> chunk;
};

std::vector<Delivery> chunkPortsOf(NodeMap& map)
{
    std::vector<Delivery> deliveries;
    for (Port* port : map.ports()) {
        if (const auto id = port->chunkId())
            deliveries.push_back({port, *id});
    }
    return deliveries;
}

} // namespace

CChunkAdapter::CChunkAdapter(const CNodeMapRef& map, std::endian trailerOrder)
    : m_map(map.loadedMap()), m_trailerOrder(trailerOrder)
{}

void CChunkAdapter::AttachBuffer(const uint8_t* payload, int64_t length)
{
    const auto guard = m_map->lock();
    std::vector<Delivery> deliveries = chunkPortsOf(*m_map);
    const auto assign = [&](uint64_t id, Bytes chunk) {
        for (Delivery& delivery : deliveries) {
            if (delivery.id == id && !delivery.chunk)
                delivery.chunk = chunk;
        }
    };
    if (!payload || length < 0 || !forEachChunk({payload, static_cast<size_t>(length)}, m_trailerOrder, assign)) {
        DetachBuffer();
        throw RuntimeException("A chunk trailer's length does not fit the payload");
    }

    std::vector<Node*> changed;
    for (const auto& [port, id, chunk] : deliveries) {
        if (chunk)
            port->attach(*chunk);
        if (chunk || (!port->keepsChunk() && port->detach()))
            changed.push_back(port);
    }
    m_map->modify([&] { m_map->spreadChange(std::move(changed)); });
}

void CChunkAdapter::DetachBuffer()
{
    m_map->modify([&] {
        std::vector<Node*> changed;
        for (Port* port : m_map->ports()) {
            if (port->isChunkPort() && port->detach())
                changed.push_back(port);
        }
        m_map->spreadChange(std::move(changed));
    });
}

} // namespace GenApi
