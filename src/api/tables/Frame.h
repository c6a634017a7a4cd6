#pragma once

#include "api/tables/Table.h"

namespace Korva::GenICam::Tables {

/// A frame table that holds one share of the frame, with count 1; null, after "alloc memory fail.", when memory is
/// short.
GENICAM_Frame* makeFrameTable(const CFrame& frame, DUzEre::CallSite site = {});

} // namespace Korva::GenICam::Tables
