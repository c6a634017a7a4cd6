#include "core/camera/TransportLayer.h"

#include "core/camera/TLDeviceWrap.h"
#include "genapi/Exception.h"

#include <cstring>

namespace Korva::GenICam {

namespace {

constexpr bool Acknowledge = true;

[[noreturn]] void failAccess(const char* access, uint64_t address)
{
    throw GenApi::GenericException(access + (" address " + std::to_string(static_cast<int64_t>(address))) + " error\n");
}

uint32_t checkedLength(int64_t length, int64_t limit)
{
    if (length < 1 || length > limit)
        throw GenApi::GenericException("invalid access length " + std::to_string(length));
    return static_cast<uint32_t>(length);
}

/// Refuses a range that runs past the end of the address space, whose rest a device would take from its start.
void checkRange(const char* access, uint64_t address, uint32_t length)
{
    if (length != 0 && address + (length - 1) < address)
        failAccess(access, address);
}

} // namespace

CTransportLayer::CTransportLayer(Memory::TSharedPtr<CTLDeviceWrap> device, uint32_t registerSize)
    : m_device(std::move(device)), m_registerSize(registerSize)
{}

void CTransportLayer::Read(void* buffer, int64_t address, int64_t length)
{
    const uint32_t size = checkedLength(length, UINT32_MAX);
    if (size <= m_registerSize)
        ReadRegister(buffer, static_cast<uint64_t>(address), size);
    else
        ReadMemory(buffer, static_cast<uint64_t>(address), size);
}

void CTransportLayer::Write(const void* buffer, int64_t address, int64_t length)
{
    const uint32_t size = checkedLength(length, UINT32_MAX);
    if (size <= m_registerSize)
        WriteRegister(buffer, static_cast<uint64_t>(address), size);
    else
        WriteMemory(buffer, static_cast<uint64_t>(address), size);
}

void CTransportLayer::ReadRegister(void* buffer, uint64_t address, uint32_t length)
{
    uint64_t value = 0;
    uint32_t deviceLength = checkedLength(length, sizeof value);
    checkRange("read  Register", address, length);
    if (!m_device || !m_device->getRegister(address, &value, deviceLength, Acknowledge))
        failAccess("read  Register", address);
    std::memcpy(buffer, &value, length);
}

void CTransportLayer::WriteRegister(const void* buffer, uint64_t address, uint32_t length)
{
    uint64_t value = 0;
    std::memcpy(&value, buffer, checkedLength(length, sizeof value));
    checkRange("write Register", address, length);
    if (!m_device || !m_device->setRegister(address, value, length, Acknowledge))
        failAccess("write Register", address);
}

void CTransportLayer::ReadMemory(void* buffer, uint64_t address, uint32_t length)
{
    checkRange("read Memory", address, length);
    if (!m_device || !m_device->readMemory(static_cast<uint8_t*>(buffer), address, length))
        failAccess("read Memory", address);
}

void CTransportLayer::WriteMemory(const void* buffer, uint64_t address, uint32_t length)
{
    checkRange("write Memory", address, length);
    if (!m_device || !m_device->writeMemory(static_cast<const uint8_t*>(buffer), address, length))
        failAccess("write Memory", address);
}

void CTransportLayer::upgradeCamFirmware(uint64_t address, uint8_t* data, uint32_t& length, uint32_t waitMs)
{
    if (!m_device || !m_device->upgradeCamFirmware(address, data, length, waitMs))
        failAccess("upgrade CamFirmware", address);
}

void CTransportLayer::beginChunkRebuild()
{
    const std::lock_guard lock(m_chunkMutex);
    m_rebuilding = true;
}

void CTransportLayer::setChunkNodes(ChunkMap chunks)
{
    const std::lock_guard lock(m_chunkMutex);
    m_chunks = std::move(chunks);
    m_rebuilding = false;
    m_chunksReady.notify_all();
}

void CTransportLayer::cancelChunkRebuild()
{
    const std::lock_guard lock(m_chunkMutex);
    m_rebuilding = false;
    m_chunksReady.notify_all();
}

bool CTransportLayer::getChunkNodes(uint32_t chunkId, FeatureNames& features) const
{
    std::unique_lock lock(m_chunkMutex);
    m_chunksReady.wait(lock, [&] { return !m_rebuilding; });
    const auto found = m_chunks.find(chunkId);
    if (found == m_chunks.end())
        return false;
    features = found->second;
    return true;
}

} // namespace Korva::GenICam
