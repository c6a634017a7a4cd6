#pragma once

#include "genapi/NodeMapRef.h"

namespace GenApi {

/// Feeds GigE Vision events to the ports that have their EventID. Keeps the (loaded) node map alive.
class CEventAdapterGEV {
public:
    explicit CEventAdapterGEV(const CNodeMapRef& map);

    /// `records` is the payload of an EVENT or EVENTDATA command, without the GVCP header. Each record is copied to its
    /// port, whose address 0 is the record's first byte, and stays readable until the next event with that id.
    /// Throws, delivering nothing, if a record's size does not fit the payload.
    void DeliverMessage(const uint8_t* records, uint32_t length);

private:
    std::shared_ptr<NodeMap> m_map;
};

} // namespace GenApi
