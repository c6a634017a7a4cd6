#pragma once

#include "qxsdk/iqx.h"
#include "soak/Dice.h"
#include "soak/Technology.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

namespace Soak {

/// A discovery through the tables, which no other of their calls may overlap. Answers its result.
int discoverByTables();

/// The application's side of one device: its handle, and a thread that fetches frames. Every frame, fetched or called
/// back, is compared with what the device sent, and a wrong one ends the run.
class Station {
public:
    Station(const Target& target, Dice dice) : m_target(target), m_fetchDice(dice) {}

    /// Until it is stopped: stops, starts, closes, reopens and destroys. With a rival, a second thread does the same at
    /// the same time. Answers the number of steps taken.
    unsigned operate(const std::stop_token& stop, Dice dice, bool withRival);

    /// Until it is stopped: reads and sets features and asks for statistics, whatever the handle's state, through the
    /// main interface, the classes and the tables; through the classes it also closes the device now and then.
    unsigned useFeatures(const std::stop_token& stop, Dice dice);

    enum class Proof {
        unaided,   ///< a grab that was started, and not touched since, survived or was resumed by the library alone
        restarted, ///< such a grab, of a technology whose grabs the library does not resume, had to be started again
        started,   ///< the device was opened and started anew
        newHandle, ///< only a new handle could open it
    };

    /// Ends the run unless fresh frames come, or for a device without images unless it answers. A grab of a GigE
    /// Vision camera that was started, and not touched since, must survive or be resumed by the library alone.
    Proof proveStreaming();

    void destroyHandle();

    bool usesDriver() const;
    uint64_t frames() const { return m_frames; }
    const Target& target() const { return m_target; }

private:
    unsigned takeSteps(const std::stop_token& stop, Dice dice, bool mayDestroy);
    /// Makes the call, and notes its answer.
    template <class Call>
    int record(const char* name, Call call) const;
    bool answers() const;
    int useOtherFrontEnd(Dice& dice);

    bool createHandle();
    bool open(Dice& dice);
    bool start(Dice& dice);
    void attach(Dice& dice);
    void stop();
    void close();
    void reconfigure(Dice& dice);

    void fetchFrames(const std::stop_token& stop, IQX_HANDLE handle);
    /// Gives back the frames that are held before a stop, or a close, that they would not survive, and keeps others
    /// from being fetched until the lock that it answers ends.
    std::unique_lock<std::mutex> releaseHeldFramesFor(bool closing);
    void keepAtMost(size_t count, IQX_HANDLE handle);
    void check(const IQX_Frame& frame, const char* when) const;
    static void onFrame(IQX_Frame* frame, void* station);

    const std::string& name() const { return m_target.name; }

    const Target& m_target;
    Dice m_fetchDice;
    std::atomic<IQX_HANDLE> m_handle = nullptr;
    std::atomic<bool> m_opened = false;
    std::atomic<bool> m_started = false;     ///< the library owes us frames
    std::atomic<unsigned> m_disconnects = 0; ///< through the classes, behind the operator's back
    std::atomic<bool> m_subscribed = false;
    std::atomic<uint64_t> m_frames = 0;
    std::mutex m_heldMutex; ///< guards the held frames, and, where they would not survive it, a stop or close
    std::deque<IQX_Frame> m_held;
    std::jthread m_fetcher;
};

} // namespace Soak
