#pragma once

#include "platform/Driver.h"

#include <mutex>

namespace Korva::KRGenTL {

/// The driver client's side of its count-and-name-by-index functions: the devices that the family's driver lists, in
/// order and each once, kept for lookups by index; and the driver's version. Any thread may call it. The stacks read
/// the same functions through readClientDevicePaths().
class CDriverDeviceIndex {
public:
    enum class Name { copied, noDevice, sizeOnly, bufferTooSmall };

    /// Lists anew; the number of devices.
    uint32_t refresh(Platform::Driver& driver);

    /// Sets `size` to what the name needs with its terminator, and copies the name when `buffer` holds that much.
    Name copyName(uint32_t index, char* buffer, uint32_t& size) const;

    /// Whether there is a device with that index.
    bool has(uint32_t index) const;

    /// The driver's version, valid until the next call; null when it has none.
    const char* version(Platform::Driver& driver);

private:
    mutable std::mutex m_mutex; ///< a leaf
    std::vector<std::string> m_names;
    std::string m_version;
};

} // namespace Korva::KRGenTL
