/*
 * Keeps a byte total in step with the queue, so a new frame costs only the removal of old ones.
 */
#include "transport/gev/RateWindow.h"

namespace Korva::KRGenTL {
namespace {

constexpr size_t maxFrames = 200;
constexpr std::chrono::seconds maxSpan{5};

} // namespace

RateWindow::Rates RateWindow::add(uint64_t bytes, std::chrono::steady_clock::time_point now)
{
    m_frames.push_back({bytes, now});
    m_bytes += bytes;
    // Two frames stay however old: 10 seconds apart, they still give 0.1 fps.
    while (m_frames.size() > maxFrames || (m_frames.size() > 2 && now - m_frames.front().time > maxSpan)) {
        m_bytes -= m_frames.front().bytes;
        m_frames.pop_front();
    }

    const double seconds = std::chrono::duration<double>(now - m_frames.front().time).count();
    if (seconds <= 0)
        return {};
    // Three frames span two intervals, so the oldest adds neither count nor bytes.
    return {static_cast<double>(m_frames.size() - 1) / seconds,
            static_cast<double>(m_bytes - m_frames.front().bytes) * 8 / 1e6 / seconds};
}

} // namespace Korva::KRGenTL
