/*
 * Keeps the state that card camera code shares across the process, which is the records of cameras
 * by port and one mutex per port, next to stateless helpers for stored settings, checksums and
 * time. One lock guards both maps and is held just for a lookup or change, while a port claim
 * stays with the caller.
 */
#include "transport/clcard/camera/CardCamTools.h"

#include "foundation/utils/NeverDestroyed.h"
#include "transport/common/GenCp.h"
#include "transport/common/StoredSettings.h"

#include <chrono>

namespace Korva::KRGenTL {

namespace {

/// What the reader of a stored text keeps of it, its terminator not counted.
constexpr size_t MaxValueLength = 127;

} // namespace

CCLCardCamTools& CCLCardCamTools::getInstance()
{
    static NeverDestroyed<CCLCardCamTools> tools;
    return *tools;
}

std::string CCLCardCamTools::GetRegValue(RootKey, std::string_view keyPath, std::string_view valueName) const
{
    const std::optional<std::string> value = readStoredSettings().value(keyPath, valueName);
    // A text of 200 characters gives its first 127, and a missing value looks the same as an empty
    // one.
    return value ? value->substr(0, MaxValueLength) : std::string();
}

void CCLCardCamTools::cameraMapInsert(const std::string& portId, const CTLInfo& info)
{
    const std::lock_guard lock(m_cameraMapMutex);
    // An existing record is left as it is, so new information for a port needs cameraMapRemove()
    // first.
    m_cameraMap.emplace(portId, info);
}

bool CCLCardCamTools::cameraMapFind(const std::string& portId, CTLInfo& info) const
{
    const std::lock_guard lock(m_cameraMapMutex);
    const auto found = m_cameraMap.find(portId);
    if (found == m_cameraMap.end())
        return false;
    info = found->second;
    return true;
}

void CCLCardCamTools::cameraMapRemove(const std::string& portId)
{
    const std::lock_guard lock(m_cameraMapMutex);
    m_cameraMap.erase(portId);
}

std::unique_lock<std::mutex> CCLCardCamTools::claimPort(const std::string& portId)
{
    std::mutex* claim = nullptr;
    {
        const std::lock_guard lock(m_cameraMapMutex);
        claim = &m_portClaims[portId];
    }
    // The wait comes after the map lock is dropped, so a busy port holds up no lookup and no other
    // port. The pointer stays good because map nodes do not move and claims are not erased.
    return std::unique_lock(*claim);
}

uint16_t CCLCardCamTools::genCPChecksum(const uint8_t* bytes, size_t count)
{
    // A checksum of 0x1234 becomes 0x3412, which the little-endian host stores as the bytes 12 34.
    return bigToHost16(GenCp::checksum(Bytes(bytes, count)));
}

uint64_t CCLCardCamTools::nowMicroseconds()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
}

uint64_t CCLCardCamTools::elapsedMicroseconds(const uint64_t* start, const uint64_t* end)
{
    const uint64_t from = start != nullptr ? *start : nowMicroseconds();
    const uint64_t to = end != nullptr ? *end : nowMicroseconds();
    // The subtraction is unsigned, so the end must not lie before the start.
    return to - from;
}

} // namespace Korva::KRGenTL
