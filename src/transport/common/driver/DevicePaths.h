#pragma once

#include "platform/Driver.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Korva::KRGenTL {

/// The device paths of a driver's last listing, which a client's device ids index, and the text of the driver's
/// version. Any thread may call. Its locks are leaves.
class CDevicePaths {
public:
    enum class Copy {
        copied,
        noIndex,  ///< no path of that index
        noSize,   ///< no size to say what is needed
        sizeOnly, ///< no buffer: the size needed was given
        tooSmall, ///< the size needed was given
    };

    /// Lists the driver's devices afresh, each path once; their number.
    uint32_t refresh(Platform::Driver& driver);

    /// Sets `*size` to what the path needs, its zero included, and copies it when the buffer holds that.
    Copy copy(uint32_t index, char* buffer, uint32_t* size);

    /// The driver's version in a text that stays until the next call; null when there is none.
    const char* versionText(Platform::Driver& driver);

private:
    std::mutex m_mutex;
    std::vector<std::string> m_paths;
    std::mutex m_versionMutex;
    std::string m_version;
};

} // namespace Korva::KRGenTL
