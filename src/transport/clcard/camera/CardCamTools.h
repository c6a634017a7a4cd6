#pragma once

#include "transport/contract/TLInfo.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace Korva::KRGenTL {

/// What the stacks of cameras behind a CameraLink capture card share: the stored settings, byte order, the GenCP
/// checksum as the host keeps it, and the cameras that are connected, by port.
class CCLCardCamTools {
public:
    /// The settings that apply to the whole machine; there are no others.
    enum class RootKey { localMachine };

    static CCLCardCamTools& getInstance();

    /// A stored value as text, at most 127 characters; empty when the key or the value is missing.
    std::string GetRegValue(RootKey root, std::string_view keyPath, std::string_view valueName) const;

    /// Keeps the first record of a port.
    void cameraMapInsert(const std::string& portId, const CTLInfo& info);
    bool cameraMapFind(const std::string& portId, CTLInfo& info) const;
    void cameraMapRemove(const std::string& portId);

    /// While the result lives, no other connect or discovery of the process opens the port: each waits for the one
    /// before it, which may have the port for as long as a probe of it takes. Taken before a device's protocol lock.
    [[nodiscard]] std::unique_lock<std::mutex> claimPort(const std::string& portId);

    // The host is little-endian; each conversion serves both ways.
    static uint16_t bigToHost16(uint16_t value) { return __builtin_bswap16(value); }
    static uint32_t bigToHost32(uint32_t value) { return __builtin_bswap32(value); }
    static uint64_t bigToHost64(uint64_t value) { return __builtin_bswap64(value); }
    static uint16_t littleToHost16(uint16_t value) { return value; }
    static uint32_t littleToHost32(uint32_t value) { return value; }
    static uint64_t littleToHost64(uint64_t value) { return value; }

    /// The GenCP checksum in host order: stored as it stands, its bytes are those of the wire.
    static uint16_t genCPChecksum(const uint8_t* bytes, size_t count);

    /// End minus start, in microseconds of the steady clock; a null pointer stands for now.
    static uint64_t elapsedMicroseconds(const uint64_t* start, const uint64_t* end);
    static uint64_t nowMicroseconds();

private:
    mutable std::mutex m_cameraMapMutex;
    std::map<std::string, CTLInfo> m_cameraMap;
    std::map<std::string, std::mutex> m_portClaims; ///< under m_cameraMapMutex; a port's entry stays
};

} // namespace Korva::KRGenTL
