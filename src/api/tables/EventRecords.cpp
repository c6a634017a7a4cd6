// The C records that event procedures receive.

#include "api/tables/EventRecords.h"

#include "foundation/utils/Text.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace Korva::GenICam::Tables {
namespace {

/// The names of a record, into the rows of a C record that the delivering thread keeps. Only the rows that the last
/// record used are cleared.
template <class CRecord>
CRecord& namedRecord(const Infra::TVector<Infra::CString>& names)
{
    struct Kept {
        std::unique_ptr<CRecord> record = std::make_unique<CRecord>();
        size_t used = 0;
    };
    thread_local Kept kept;
    CRecord& record = *kept.record;
    const size_t count = std::min<size_t>(names.size(), std::size(record.paramNames));
    for (size_t i = 0; i < count; ++i)
        copyText(record.paramNames[i], names[i].view());
    for (size_t i = count; i < kept.used; ++i)
        std::memset(record.paramNames[i], 0, sizeof record.paramNames[i]);
    kept.used = count;
    record.paramCount = static_cast<uint32_t>(count);
    return record;
}

} // namespace

GENICAM_SConnectArg convert(const SConnectArg& arg)
{
    return {.event = arg.event};
}

GENICAM_SStreamArg convert(const SStreamArg& arg)
{
    return {.channel = arg.channel,
            .blockID = arg.blockID,
            .timestamp = arg.timestamp,
            .streamEventStatus = arg.streamEventStatus,
            .status = arg.status};
}

const GENICAM_SParamUpdateArg& convert(const SParamUpdataArg& arg)
{
    GENICAM_SParamUpdateArg& record = namedRecord<GENICAM_SParamUpdateArg>(arg.paramNamesList);
    record.isPoll = arg.isPoll ? 1 : 0;
    std::memset(record.reserved, 0, sizeof record.reserved);
    return record;
}

const GENICAM_SMsgChannelArg& convert(const SMsgChannelArg& arg)
{
    GENICAM_SMsgChannelArg& record = namedRecord<GENICAM_SMsgChannelArg>(arg.paramNamesList);
    record.eventID = arg.eventID;
    record.channelID = arg.channelID;
    record.blockID = arg.blockID;
    record.timestamp = arg.timestamp;
    std::memset(record.reserved, 0, sizeof record.reserved);
    return record;
}

} // namespace Korva::GenICam::Tables
