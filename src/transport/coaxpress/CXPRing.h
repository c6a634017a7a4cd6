#pragma once

#include "transport/common/FrameRing.h"

#include <algorithm>
#include <cstdint>

namespace Korva::KRGenTL {

/// The most frame buffers that a CoaXPress stream takes, and the number that it recommends.
inline constexpr uint32_t CXPMaximumBuffers = 32;

/// A count of 0 changes nothing; another is held to 2 to 32, and a ring smaller than that is emptied and enlarged.
/// The ring never shrinks.
inline void growRing(TFrameRing& ring, uint32_t count)
{
    constexpr uint32_t minimum = 2;
    if (count == 0)
        return;
    const uint32_t wanted = std::clamp(count, minimum, CXPMaximumBuffers);
    if (wanted > ring.capacity())
        ring.resize(wanted);
}

} // namespace Korva::KRGenTL
