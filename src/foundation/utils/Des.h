#pragma once

#include <array>
#include <cstdint>

namespace Korva::Utils {

/// The DES block function of FIPS 46-3 for one key. Keys and blocks have their first byte in the highest bits.
class Des {
public:
    explicit Des(uint64_t key);

    /// The function that undoes this one.
    Des inverse() const;

    uint64_t operator()(uint64_t block) const;

private:
    std::array<uint64_t, 16> m_roundKeys;
};

} // namespace Korva::Utils
