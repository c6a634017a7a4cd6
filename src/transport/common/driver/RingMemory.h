#pragma once

#include <cstdint>
#include <optional>

namespace Korva::KRGenTL {

/// A part of the machine's memory that a ring of a driver client holds: its own buffers or its driver's, whichever
/// family it is of. All the parts that the process holds together stay within the machine's memory, since a ring that
/// goes beyond it would be filled page by page until the system ends the program. A part is given back when it goes.
class CRingMemory {
public:
    /// Holds nothing.
    CRingMemory() = default;

    /// The part for `count` buffers of `bufferBytes` each and `more` besides; nothing when, with the parts that are
    /// held already, it is more than the machine's memory.
    static std::optional<CRingMemory> claim(uint64_t count, uint64_t bufferBytes, uint64_t more = 0);

    CRingMemory(CRingMemory&& other) noexcept;
    CRingMemory& operator=(CRingMemory&& other) noexcept;
    ~CRingMemory();

    /// The bytes of all the parts that are held.
    static uint64_t held();

private:
    explicit CRingMemory(uint64_t bytes) : m_bytes(bytes) {}

    uint64_t m_bytes = 0;
};

} // namespace Korva::KRGenTL
