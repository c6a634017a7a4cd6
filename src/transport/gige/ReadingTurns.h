#pragma once

#include "platform/Wait.h"

#include <atomic>
#include <functional>
#include <mutex>

namespace Korva::KRGenTL {

/// Who reads a stream's packets: its reading thread, or a fetch that waits for a frame. A fetch that reads for itself
/// holds its frame as soon as the last packet is in, rather than a second thread's wake-up later. While it reads, the
/// reading thread sleeps without hearing the packets; it hears them again when the fetch leaves, and is woken then
/// only if some have come, or if the fetch leaves a round due at a time. Neither change wakes it otherwise, so neither
/// costs the fetch a wake-up. One fetch reads at a time.
///
/// Lock order: the turn, then whatever a round takes.
class ReadingTurns {
public:
    /// How to wait after a round.
    struct Wait {
        enum class Kind {
            none,    ///< read again at once
            pause,   ///< let packets gather for a while
            packets, ///< until a packet comes or the deadline passes
        };

        Kind kind = Kind::packets;
        std::chrono::microseconds pause{0};
        /// When a round is due whether or not packets come; whatever the kind, a fetch that leaves before it has the
        /// reading thread keep it.
        Platform::Deadline deadline = Platform::never;
    };

    /// What the holder of the turn does; one thread at a time calls it.
    class Reader {
    public:
        /// Takes a bounded share of what has come.
        virtual Wait read() = 0;
        /// As Platform::waitReadable() for the descriptor that the turns were made with.
        virtual Platform::WaitResult awaitPackets(Platform::Deadline deadline, const Platform::WakeEvent& wake) = 0;

    protected:
        ~Reader() = default;
    };

    /// `packets` turns readable when packets come; it stays the caller's. Throws std::system_error.
    ReadingTurns(Reader& reader, int packets);

    /// The reading thread's loop. It returns when the source fails, or when `goOn` has turned false: call
    /// wakeReadingThread() after making it so.
    void serve(const std::function<bool()>& goOn);
    void wakeReadingThread() { m_residentWake.set(); }

    /// For a fetch: reads until `done` or the deadline, and answers true. `done` is asked with the turn held, before
    /// and after each round. False at once when another fetch reads already.
    bool visit(Platform::Deadline deadline, const std::function<bool()>& done);
    /// Has the fetch that reads ask `done` again soon.
    void wakeVisitor() { m_visitorWake.set(); }

    /// Keeps every fetch from reading while it is held; the reading thread must not run then.
    std::unique_lock<std::mutex> holdTurn() { return std::unique_lock(m_turn); }

private:
    Platform::WaitResult awaitAsResident(const Wait& wait);
    Platform::WaitResult awaitAsVisitor(const Wait& wait, Platform::Deadline deadline);

    Reader& m_reader;
    std::mutex m_turn; ///< held through each round
    std::atomic<bool> m_visiting = false;
    Platform::WakeEvent m_residentWake; ///< the thread is to end
    Platform::ReadableWatch m_residentWatch;
    Platform::WakeEvent m_visitorWake;
};

} // namespace Korva::KRGenTL
