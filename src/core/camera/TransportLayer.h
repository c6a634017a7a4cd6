#pragma once

#include "genapi/Interfaces.h"
#include "qxsdk/memory/SharedPtr.h"

#include <condition_variable>
#include <map>
#include <mutex>

namespace Korva::GenICam {

class CTLDeviceWrap;

/// The port through which a camera's node map, and raw register access, reach the device. It converts no byte order.
/// Every access that fails throws GenApi::GenericException.
class CTransportLayer final : public GenApi::IPort {
public:
    /// Names, not nodes: they stay meaningful when a reconnect replaces the node map.
    using FeatureNames = std::vector<std::string>;
    using ChunkMap = std::map<uint32_t, FeatureNames>;

    /// Keeps the device alive. `registerSize` is the most that one register access of the device can move.
    CTransportLayer(Memory::TSharedPtr<CTLDeviceWrap> device, uint32_t registerSize);

    GenApi::EAccessMode GetAccessMode() const override { return GenApi::RW; }
    /// Both make a register access of what fits a register, and a memory access of anything longer.
    void Read(void* buffer, int64_t address, int64_t length) override;
    void Write(const void* buffer, int64_t address, int64_t length) override;

    /// Both take 1 to 8 bytes. A device with narrower registers moves only the first bytes, and reads the rest as 0.
    /// All four refuse a range that runs past the end of the address space.
    void ReadRegister(void* buffer, uint64_t address, uint32_t length);
    void WriteRegister(const void* buffer, uint64_t address, uint32_t length);
    void ReadMemory(void* buffer, uint64_t address, uint32_t length);
    void WriteMemory(const void* buffer, uint64_t address, uint32_t length);
    void upgradeCamFirmware(uint64_t address, uint8_t* data, uint32_t& length, uint32_t waitMs);

    /// The map from chunk id to the features that the chunk feeds is being made anew: readers wait for it.
    void beginChunkRebuild();
    /// Replaces the map, and lets the readers go on.
    void setChunkNodes(ChunkMap chunks);
    /// Lets the readers go on with the map as it was.
    void cancelChunkRebuild();
    /// False, leaving `features` alone, for a chunk that the description does not know. Waits for a map in the making.
    bool getChunkNodes(uint32_t chunkId, FeatureNames& features) const;

private:
    const Memory::TSharedPtr<CTLDeviceWrap> m_device;
    const uint32_t m_registerSize;

    mutable std::mutex m_chunkMutex;
    mutable std::condition_variable m_chunksReady;
    ChunkMap m_chunks;
    bool m_rebuilding = false;
};

} // namespace Korva::GenICam
