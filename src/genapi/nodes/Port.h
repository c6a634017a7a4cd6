#pragma once

#include "genapi/Bytes.h"
#include "genapi/nodes/Node.h"

#include <map>

namespace GenApi {

class Register;

/// An address space: the device behind an IPort, or the latest chunk or event with the port's id.
class Port final : public Node, public IChunkPort {
public:
    explicit Port(Origin&& origin) : Node(std::move(origin), intfIPort) {}

    std::string GetChunkID() override;

    void addRegister(Register& user) { m_registers.push_back(&user); }
    const std::vector<Register*>& registers() const { return m_registers; }

    void read(int64_t address, MutableBytes bytes);
    void write(int64_t address, Bytes bytes);

    /// What was last written to a write-only register, which is all that its other bit fields can be taken from.
    uint64_t& lastWritten(int64_t address) { return m_lastWritten[address]; }

    void bind(IPort* device);

    bool isChunkPort() const { return m_chunkId.isSet; }
    /// Nothing unless it is a chunk port whose id can be read.
    std::optional<uint64_t> chunkId();
    /// Whether a chunk outlasts payloads that lack it (CacheChunkData).
    bool keepsChunk() const { return m_keepsChunk; }
    /// How many bytes from address 0 on the port's registers can read; SIZE_MAX if that varies.
    size_t reach() const;
    /// The caller of these two spreads the change.
    void attach(Bytes data);
    /// False if nothing was attached.
    bool detach() { return std::exchange(m_isAttached, false); }

private:
    void loadProperty(const Property& property) override;
    EAccessMode ownAccess() override;
    void readAttached(int64_t address, MutableBytes bytes);

    std::vector<Register*> m_registers;
    Operand m_chunkId;
    bool m_keepsChunk = false;
    bool m_swapsBytes = false;

    IPort* m_device = nullptr;
    std::map<int64_t, uint64_t> m_lastWritten;
    bool m_isAttached = false;
    std::vector<uint8_t> m_data;
};

} // namespace GenApi
