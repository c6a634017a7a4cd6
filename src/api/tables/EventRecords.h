#pragma once

#include "qxsdk/core/EventRecords.h"
#include "qxsdk/genicam_tables.h"

// The C records that event procedures receive, made from the model's.

namespace Korva::GenICam::Tables {

GENICAM_SConnectArg convert(const SConnectArg& arg);
GENICAM_SStreamArg convert(const SStreamArg& arg);

/// These two records are the calling thread's own, and valid until its next call: they are too large for a stack.
const GENICAM_SParamUpdateArg& convert(const SParamUpdataArg& arg);
const GENICAM_SMsgChannelArg& convert(const SMsgChannelArg& arg);

} // namespace Korva::GenICam::Tables
