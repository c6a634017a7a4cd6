#pragma once

#include "platform/UniqueFd.h"

#include <vector>

namespace Korva::Platform {

/// Hears of adapters gaining and losing their link, from its construction on.
class LinkWatch {
public:
    struct Change {
        unsigned adapterIndex = 0;
        bool hasLink = false; ///< may be what it was before: the kernel also reports other changes of an adapter
    };

    /// Throws std::system_error.
    LinkWatch();

    /// Readable when there is something to read().
    int fd() const { return m_socket.get(); }

    /// Never blocks. Reports that the kernel had no room for are lost.
    std::vector<Change> read();

private:
    UniqueFd m_socket;
};

} // namespace Korva::Platform
