#pragma once

#include "transport/gev/Gvsp.h"

#include <algorithm>
#include <array>
#include <bit>

namespace Korva::KRGenTL {

/// The ids of the packets of one block that have arrived. All ids are below Gvsp::maxPacketsPerBlock.
class PacketSet {
public:
    bool contains(uint32_t id) const { return (m_words[id / wordBits] & bit(id)) != 0; }
    uint32_t count() const { return m_count; }
    /// One more than the highest id ever inserted.
    uint32_t end() const { return m_end; }

    void insert(uint32_t id)
    {
        m_words[id / wordBits] |= bit(id);
        ++m_count;
        m_end = std::max(m_end, id + 1);
    }

    void erase(uint32_t id)
    {
        m_words[id / wordBits] &= ~bit(id);
        --m_count;
    }

    void clear()
    {
        std::fill_n(m_words.begin(), (m_end + wordBits - 1) / wordBits, 0);
        m_count = m_end = 0;
    }

    /// The first id from `from` on that is absent, or present; end() when there is none below it.
    uint32_t nextAbsent(uint32_t from) const { return next(from, ~uint64_t{0}); }
    uint32_t nextPresent(uint32_t from) const { return next(from, 0); }

private:
    static constexpr uint32_t wordBits = 64;

    static uint64_t bit(uint32_t id) { return uint64_t{1} << id % wordBits; }

    uint32_t next(uint32_t id, uint64_t inversion) const
    {
        for (; id < m_end; id += wordBits - id % wordBits) {
            if (const uint64_t matches = (m_words[id / wordBits] ^ inversion) >> id % wordBits)
                return std::min(m_end, id + static_cast<uint32_t>(std::countr_zero(matches)));
        }
        return m_end;
    }

    std::array<uint64_t, Gvsp::maxPacketsPerBlock / wordBits> m_words{};
    uint32_t m_count = 0;
    uint32_t m_end = 0;
};

} // namespace Korva::KRGenTL
