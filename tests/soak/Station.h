#pragma once

#include "qxsdk/iqx.h"
#include "sim/Camera.h"
#include "soak/Dice.h"

#include <atomic>
#include <thread>

namespace Soak {

/// The application's side of one camera: its handle, and a thread that fetches frames. Every frame, fetched or called
/// back, is compared with what the camera sent, and a wrong one ends the run.
class Station {
public:
    Station(Sim::Camera& camera, Dice dice) : m_camera(camera), m_fetchDice(dice) {}

    /// Until it is stopped: stops, starts, closes, reopens and destroys. With a rival, a second thread does the same at
    /// the same time. Answers the number of steps taken.
    unsigned operate(const std::stop_token& stop, Dice dice, bool withRival);

    /// Until it is stopped: reads and sets features and asks for statistics, whatever the handle's state.
    unsigned useFeatures(const std::stop_token& stop, Dice dice) const;

    /// Ends the run unless fresh frames come. A grab that was started, and not touched since, must have survived or
    /// been resumed by the library alone, and then the answer is true. Any other is started anew.
    bool proveStreaming();

    void destroyHandle();

    bool usesDriver() const;
    uint64_t frames() const { return m_frames; }
    Sim::Camera& camera() const { return m_camera; }

private:
    unsigned takeSteps(const std::stop_token& stop, Dice dice, bool mayDestroy);
    int record(const char* call, int result) const;

    bool createHandle();
    bool open(Dice& dice);
    bool start(Dice& dice);
    void stop();
    void close();
    void reconfigure(Dice& dice);

    void fetchFrames(const std::stop_token& stop, IQX_HANDLE handle);
    void check(const IQX_Frame& frame, const char* when) const;
    static void onFrame(IQX_Frame* frame, void* station);

    const std::string& name() const { return m_camera.config().serialNumber; }

    Sim::Camera& m_camera;
    Dice m_fetchDice;
    std::atomic<IQX_HANDLE> m_handle = nullptr;
    std::atomic<bool> m_opened = false;
    std::atomic<bool> m_started = false; ///< the library owes us frames
    std::atomic<uint64_t> m_frames = 0;
    std::jthread m_fetcher;
};

} // namespace Soak
