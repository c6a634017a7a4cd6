#pragma once

#include "sim/Camera.h"

#include <array>
#include <deque>
#include <map>

namespace Sim {

/// The camera's address space: sparse bytes, and the regions that say what the host may do with them.
class Memory {
public:
    /// From now on unknown addresses are plain memory, filled by `blank` if there is one.
    void openAllAddresses(std::function<uint8_t(uint32_t)> blank);

    /// Where regions overlap, the later one holds.
    void define(Region region) { m_regions.push_back(std::move(region)); }
    /// Any write runs the action, and the register reads as 0.
    void defineCommand(uint32_t address, std::function<void()> action);

    Bytes get(uint32_t address, size_t size);
    uint32_t get32(uint32_t address) { return Sim::get32(get(address, 4), 0); }
    uint64_t get64(uint32_t address) { return getBig(get(address, 8), 0, 8); }

    void set(uint32_t address, ByteView bytes);
    void set32(uint32_t address, uint32_t value) { set(address, Writer().u32(value).take()); }
    void set64(uint32_t address, uint64_t value) { set(address, Writer().u64(value).take()); }
    /// Fills a field; a text of its full size has no terminator.
    void setText(uint32_t address, const std::string& text, size_t fieldSize);

    /// The host's accesses, with checks and hooks. They return a status.
    uint16_t read(uint32_t address, uint32_t size, Bytes& result);
    uint16_t write(const Write& write);

private:
    static constexpr uint32_t PageSize = 4096;

    /// A stretch of an access that lies in one region.
    struct Piece {
        const Region* region;
        uint32_t address;
        uint32_t size;
    };

    /// Nothing if a byte of the range is unknown.
    std::optional<std::vector<Piece>> split(uint32_t address, size_t size) const;
    std::span<uint8_t> restOfPage(uint32_t address);

    std::map<uint32_t, std::array<uint8_t, PageSize>> m_pages;
    std::deque<Region> m_regions; // A hook may define another without moving its own.
    std::optional<Region> m_elsewhere;
    std::function<uint8_t(uint32_t)> m_blank;
};

} // namespace Sim
