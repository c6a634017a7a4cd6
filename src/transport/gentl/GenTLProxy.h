#pragma once

#include "transport/gentl/ProducerEntries.h"

#include <string>

namespace Korva::KRGenTL {

/// The one GenTL producer of the bridge, and the addresses of its entry points.
///
/// The entries are called without a lock from every thread of the bridge. They change only under the registry's
/// discovery lock, while no device of the producer is connected. While no producer is loaded each entry answers
/// GC_ERR_NOT_INITIALIZED, so that nothing ever calls into a library that is gone.
class GenTLProxy : public ProducerEntries {
public:
    static GenTLProxy& getInstance();

    /// Unloads the producer held, then loads the file and resolves all entries. False, with nothing loaded, when the
    /// file cannot be loaded or lacks an entry; the log names the entry. An empty path fails without a log line.
    bool loadGenTL(const std::string& path);
    void unloadGenTL();
    bool isValid() const { return static_cast<bool>(m_library); }

private:
    Platform::SharedLibrary m_library;
};

} // namespace Korva::KRGenTL
