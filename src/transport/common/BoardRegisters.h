#pragma once

#include "foundation/utils/ByteReader.h"
#include "transport/common/GenCp.h"

#include <cstdint>
#include <string>
#include <string_view>

/// What the capture cards' boards share: registers and memory reached through their GenCP protocol, and the manifest
/// that names their description file.
namespace Korva::KRGenTL::BoardRegisters {

/// A register fills at most the value that holds it.
inline constexpr size_t LargestRegister = sizeof(uint64_t);
inline constexpr uint64_t ManifestTableAddress = 0x01D0;
/// No description file comes near it: a larger size from the card is refused before anything is allocated.
inline constexpr uint64_t LargestDescription = 64u << 20;

/// The protocol's `readRegister(address, MutableBytes)` and `writeRegister(address, Bytes)` give a GenCp::Code.
template <class Protocol>
bool read(Protocol& protocol, bool open, uint64_t address, uint64_t& value, uint32_t length)
{
    if (!open || length > LargestRegister)
        return false;
    value = 0;
    return protocol.readRegister(address, {reinterpret_cast<uint8_t*>(&value), length}) == GenCp::Code::Ok;
}

template <class Protocol>
bool write(Protocol& protocol, bool open, uint64_t address, const uint64_t& value, uint32_t length)
{
    if (!open || length > LargestRegister)
        return false;
    return protocol.writeRegister(address, {reinterpret_cast<const uint8_t*>(&value), length}) == GenCp::Code::Ok;
}

template <class Protocol>
bool readMemory(Protocol& protocol, bool open, uint8_t* buffer, uint64_t address, uint32_t length)
{
    return open && buffer != nullptr && protocol.readRegister(address, {buffer, length}) == GenCp::Code::Ok;
}

template <class Protocol>
bool writeMemory(Protocol& protocol, bool open, const uint8_t* buffer, uint64_t address, uint32_t length)
{
    return open && buffer != nullptr && protocol.writeRegister(address, {buffer, length}) == GenCp::Code::Ok;
}

/// The manifest's first entry, 24 bytes, big-endian.
struct ManifestEntry {
    uint32_t fileVersion = 0;
    uint32_t schema = 0;
    uint64_t address = 0;
    uint64_t size = 0;
};

inline ManifestEntry parseManifestEntry(ByteReader in)
{
    ManifestEntry entry;
    entry.fileVersion = in.be32();
    entry.schema = in.be32();
    entry.address = in.be64();
    entry.size = in.be64();
    return entry;
}

/// "SchemaVersion.a.b@`board`@XMLVersion.x.y.z" and the extension.
inline std::string descriptionName(const ManifestEntry& entry, std::string_view board, std::string_view extension)
{
    return "SchemaVersion." + std::to_string(entry.schema >> 24) + "." + std::to_string(entry.schema >> 16 & 0xFF) +
           "@" + std::string(board) + "@XMLVersion." + std::to_string(entry.fileVersion >> 24) + "." +
           std::to_string(entry.fileVersion >> 16 & 0xFF) + "." + std::to_string(entry.fileVersion & 0xFFFF) +
           std::string(extension);
}

} // namespace Korva::KRGenTL::BoardRegisters
