#include "sim/firmware/Memory.h"

#include <algorithm>

namespace Sim {

void Memory::openAllAddresses(std::function<uint8_t(uint32_t)> blank)
{
    m_elsewhere.emplace();
    m_blank = std::move(blank);
}

void Memory::defineCommand(uint32_t address, std::function<void()> action)
{
    set32(address, 0);
    define({.address = address, .onWrite = [this, run = std::move(action)](const Write& write) {
                set32(write.address, 0);
                run();
                return Status::Success;
            }});
}

std::span<uint8_t> Memory::restOfPage(uint32_t address)
{
    const uint32_t start = address - address % PageSize;
    const auto [page, isNew] = m_pages.try_emplace(start);
    for (uint32_t i = 0; isNew && m_blank && i < PageSize; ++i)
        page->second[i] = m_blank(start + i);
    return std::span(page->second).subspan(address - start);
}

Bytes Memory::get(uint32_t address, size_t size)
{
    Bytes bytes(size);
    for (size_t done = 0; done < size;) {
        const auto page = restOfPage(static_cast<uint32_t>(address + done));
        const size_t count = std::min(page.size(), size - done);
        std::copy_n(page.data(), count, bytes.data() + done);
        done += count;
    }
    return bytes;
}

void Memory::set(uint32_t address, ByteView bytes)
{
    for (size_t done = 0; done < bytes.size();) {
        const auto page = restOfPage(static_cast<uint32_t>(address + done));
        const size_t count = std::min(page.size(), bytes.size() - done);
        std::copy_n(bytes.data() + done, count, page.data());
        done += count;
    }
}

void Memory::setText(uint32_t address, const std::string& text, size_t fieldSize)
{
    Bytes field(text.begin(), text.end());
    field.resize(fieldSize);
    set(address, field);
}

std::optional<std::vector<Memory::Piece>> Memory::split(uint32_t address, size_t size) const
{
    const uint64_t end = uint64_t{address} + size;
    if (end > uint64_t{1} << 32)
        return std::nullopt;

    std::vector<Piece> pieces;
    for (uint64_t at = address; at < end;) {
        const Region* owner = m_elsewhere ? &*m_elsewhere : nullptr;
        uint64_t until = end;
        for (const Region& region : m_regions) {
            const uint64_t regionEnd = uint64_t{region.address} + region.size;
            if (region.address > at) {
                until = std::min<uint64_t>(until, region.address);
            } else if (at < regionEnd) {
                owner = &region;
                until = std::min(end, regionEnd);
            }
        }
        if (owner == nullptr)
            return std::nullopt;
        pieces.push_back({owner, static_cast<uint32_t>(at), static_cast<uint32_t>(until - at)});
        at = until;
    }
    return pieces;
}

uint16_t Memory::read(uint32_t address, uint32_t size, Bytes& result)
{
    if (address % 4 != 0 || size % 4 != 0)
        return Status::BadAlignment;
    const auto pieces = split(address, size);
    if (!pieces)
        return Status::InvalidAddress;

    for (const Piece& piece : *pieces) {
        if (piece.region->onRead)
            piece.region->onRead(piece.address, piece.size);
    }
    result = get(address, size);
    return Status::Success;
}

uint16_t Memory::write(const Write& write)
{
    if (write.address % 4 != 0 || write.bytes.size() % 4 != 0)
        return Status::BadAlignment;
    const auto pieces = split(write.address, write.bytes.size());
    if (!pieces)
        return Status::InvalidAddress;
    if (!std::ranges::all_of(*pieces, [](const Piece& piece) { return piece.region->writable; }))
        return Status::WriteProtect;

    for (const Piece& piece : *pieces) {
        const auto first = write.bytes.begin() + (piece.address - write.address);
        const Write part{piece.address, Bytes(first, first + piece.size)};
        const Bytes before = get(piece.address, piece.size);
        set(part.address, part.bytes);
        const uint16_t status = piece.region->onWrite ? piece.region->onWrite(part) : Status::Success;
        if (status != Status::Success) {
            set(piece.address, before);
            return status;
        }
    }
    return Status::Success;
}

} // namespace Sim
