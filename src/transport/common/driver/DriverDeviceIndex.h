#pragma once

#include "platform/Driver.h"
#include "transport/common/driver/DriverCalls.h"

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

/// The codes of a client's count-and-name-by-index functions.
struct SDeviceIndexCodes {
    int32_t ok;
    int32_t argument;     ///< a null output
    int32_t index;        ///< no device with that index
    int32_t textTooSmall; ///< a buffer smaller than the name
    int32_t sizeOnly;     ///< a null buffer: the size is set all the same
};

/// A client's `*_getDriverVersion`, `*_getNumDevices` and `*_getDeviceID` over the devices that its family's driver
/// lists, each with the client's codes; what they log names the exported function. Any thread may call it.
class CDeviceIndexCalls {
public:
    CDeviceIndexCalls(Platform::DriverFamily family, const SDeviceIndexCodes& codes) : m_family(family), m_codes(codes)
    {}

    /// The driver's version, valid until the next call; null when it has none or the call fails.
    const char* driverVersion(const TGuardedCalls<int32_t>& calls, DUzEre::CallSite site = {});

    /// Lists anew and sets `count` to the number of devices, 0 when the call fails.
    int32_t numDevices(uint32_t* count, const TGuardedCalls<int32_t>& calls, DUzEre::CallSite site = {});

    /// The name of the device with that index from the last listing, as CDriverDeviceIndex::copyName() gives it.
    int32_t deviceId(uint32_t index, char* buffer, uint32_t* size) const;

private:
    const Platform::DriverFamily m_family;
    const SDeviceIndexCodes m_codes;
    CDriverDeviceIndex m_index;
};

} // namespace Korva::KRGenTL
