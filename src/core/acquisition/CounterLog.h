#pragma once

#include "core/acquisition/Features.h"
#include "core/registry/Technology.h"

#include <array>
#include <map>

namespace Korva::GenICam {

/// Writes to the log what the camera, and a capture card in front of it, counted during a grab: triggers taken and
/// lost, frames sent. It changes nothing on the devices.
class CCounterLog {
public:
    enum class Moment { Start, Stop };

    /// At the start the counters are noted; at the stop their growth is logged.
    void deviceFeaturesShow(const CameraPtr& camera, const Technology& row, bool lineScan, Moment moment);

private:
    using Batch = std::array<uint32_t, 16>;

    void showCamera(const CameraPtr& camera, bool lineScan);
    void showCameraLinkCard(const CameraPtr& card);
    void showCoaXPressCamera(const CameraPtr& camera);
    void showGigECard(const CameraPtr& card);

    /// The counter's growth since the start. One that cannot be read counts as 0.
    uint64_t sample(const CameraPtr& device, const char* name);
    static Batch parseBatch(std::string_view text);

    bool m_stopping = false;
    std::map<std::string, uint64_t> m_lastCounters;
    Batch m_statisticsBaseline = {};
};

} // namespace Korva::GenICam
