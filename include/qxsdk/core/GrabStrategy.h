#pragma once

#include "qxsdk/CxxStandard.h"

#include <cstdint>

namespace Korva::GenICam {

/// Which of the frames waiting in a stream a fetch returns.
enum EGrabStrategy : uint32_t {
    grabStrategySequential = 0,    ///< The oldest; every frame is delivered in turn.
    grabStrategyLatestImage = 1,   ///< The newest; older frames are dropped.
    grabStrategyUpcomingImage = 2, ///< The first frame that starts after the fetch was called.
    grabStrategyLimited = 3,       ///< As sequential. Every grab with an image limit uses it.
};

} // namespace Korva::GenICam
