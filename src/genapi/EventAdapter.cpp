#include "genapi/EventAdapter.h"

#include "genapi/NodeMap.h"
#include "genapi/nodes/Port.h"

#include <algorithm>

namespace GenApi {

namespace {

/// A record without data and with a 16-bit block id.
constexpr size_t BareRecordSize = 16;

/// 0 from devices before GigE Vision 2.0, where the field was reserved.
size_t declaredSize(Bytes record)
{
    return decodeUnsigned(record.first(2), std::endian::big);
}

uint64_t eventIdOf(Bytes record)
{
    return decodeUnsigned(record.subspan(2, 2), std::endian::big);
}

/// Records without sizes are either several bare events or one event with data. Only the GVCP header would say which,
/// so it is one event if its features read past a bare record, or if what follows does not look like records.
bool isSeriesOfBareRecords(const NodeMap& map, Bytes payload)
{
    const auto readsData = [&](const Port* port) {
        return port->eventId() == eventIdOf(payload) && port->reach() > BareRecordSize;
    };
    if (payload.size() % BareRecordSize != 0 || std::ranges::any_of(map.ports(), readsData))
        return false;
    for (size_t at = 0; at < payload.size(); at += BareRecordSize) {
        if (declaredSize(payload.subspan(at)) != 0)
            return false;
    }
    return true;
}

std::vector<Bytes> splitRecords(const NodeMap& map, Bytes payload)
{
    std::vector<Bytes> records;
    const bool bare = payload.size() >= BareRecordSize && isSeriesOfBareRecords(map, payload);
    while (!payload.empty()) {
        size_t size = bare ? BareRecordSize : payload.size();
        if (payload.size() >= BareRecordSize && declaredSize(payload) != 0)
            size = declaredSize(payload);
        if (size < BareRecordSize || size > payload.size())
            throw RuntimeException("An event's size does not fit its message");
        records.push_back(payload.first(size));
        payload = payload.subspan(size);
    }
    return records;
}

void deliver(NodeMap& map, Bytes record)
{
    std::vector<Node*> changed;
    for (Node* node : map.eventNodes()) {
        if (node->eventId() != eventIdOf(record))
            continue;
        if (auto* port = dynamic_cast<Port*>(node))
            port->attach(record);
        changed.push_back(node);
    }
    map.refresh(std::move(changed));
}

} // namespace

CEventAdapterGEV::CEventAdapterGEV(const CNodeMapRef& map) : m_map(map.loadedMap()) {}

void CEventAdapterGEV::DeliverMessage(const uint8_t* records, uint32_t length)
{
    // Callbacks run after each record, so that they see both of two events with one id.
    for (const Bytes record : splitRecords(*m_map, {records, records ? length : 0}))
        m_map->modify([&] { deliver(*m_map, record); });
}

} // namespace GenApi
