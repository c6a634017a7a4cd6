#pragma once

#include "core/registry/Catalog.h"

#include <string>

namespace Korva::GenICam {

/// Whether the GenTL producer of that path may replace the loaded one, with the cameras of the catalog: no camera of
/// the last GenTL discovery may be open (also one that was lost and not closed, whose threads still call the
/// producer), and for one of the product's own producers no camera of the technology that it serves natively. When
/// the answer is yes, the producer handles of the GenTL interfaces are closed.
bool clearGenTLIFHandle(const CCatalog& catalog, const std::string& path);

} // namespace Korva::GenICam
