#pragma once

#include "bench/stream/Report.h"

#include <memory>

namespace Bench {

/// One camera as the receiver sees it: open while the object exists. Failures throw.
class Source {
public:
    virtual ~Source() = default;

    /// Starts a thread that takes the frames and counts them in the report.
    virtual void grab() = 0;
};

std::unique_ptr<Source> openWithLibrary(Report& report, uint32_t camera);
std::unique_ptr<Source> openFloor(Report& report, uint32_t camera);

} // namespace Bench
