#pragma once

#include "platform/Settings.h"

namespace Korva::KRGenTL {

/// The machine's stored settings as they stand now, read afresh. A file that cannot be read is told once, as a warning
/// with the settings that hold without it, and again only when another failure, or the same after a read that
/// succeeded, comes. Any thread may call it.
Platform::Settings readStoredSettings();

} // namespace Korva::KRGenTL
