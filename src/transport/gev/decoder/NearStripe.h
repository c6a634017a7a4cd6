#pragma once

#include "transport/gev/decoder/NearLossless.h"
#include "transport/gev/decoder/NearTables.h"

namespace Korva::KRGenTL::NearLossless {

/// Fills `lines`, whole lines of the image from `firstLine` on, from one stripe. Pixels are coded in pairs, so the last
/// of an odd width becomes 0. False when `coded` ends too soon, or leads outside the tables.
bool decodeStripe(const Tables& tables, const Layout& layout, Bytes coded, size_t firstLine, MutableBytes lines);

} // namespace Korva::KRGenTL::NearLossless
