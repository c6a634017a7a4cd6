#pragma once

#include <mutex>
#include <string>

namespace Korva::KRGenTL {

/// A turn at a device path, held until the lock goes: a discovery that reads a device and a connection to it take
/// turns, so that neither meets the other half done (a discovery's probe can change a board's settings under a
/// connection). Any thread may call it; a path's turns never end.
std::unique_lock<std::mutex> takeTurnAt(const std::string& path);

} // namespace Korva::KRGenTL
