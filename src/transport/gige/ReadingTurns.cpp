/*
 * Lets a resident thread in serve() and fetching threads in visit() take turns with one Reader,
 * which is used under m_turn. A visitor mutes the resident's packet watch, reads until its
 * condition holds or its time is up, then lets the watch hear again. Each side sleeps on its own
 * wake event.
 */
#include "transport/gige/ReadingTurns.h"

namespace Korva::KRGenTL {

using Platform::WaitResult;

namespace {

WaitResult pauseUntil(Platform::Deadline deadline, const Platform::WakeEvent& wake)
{
    // The descriptor here is the wake event's own, so "ready" means woken. Passed on unchanged, it
    // would look like arrived packets and the event would not be cleared.
    const WaitResult paused = Platform::waitReadable(wake.fd(), deadline);
    return paused == WaitResult::ready ? WaitResult::woken : paused;
}

} // namespace

ReadingTurns::ReadingTurns(Reader& reader, int packets) : m_reader(reader), m_residentWatch(packets, m_residentWake) {}

void ReadingTurns::serve(const std::function<bool()>& goOn)
{
    while (goOn()) {
        // The resident does not block on the turn; a visitor that holds it is reading the packets
        // already.
        std::unique_lock turn(m_turn, std::try_to_lock);
        // Without the turn, this sleeps until the fetch that has it lets the watch hear the packets again.
        const Wait wait = turn ? m_reader.read() : Wait{};
        // Released before sleeping, so that a visitor can read meanwhile.
        if (turn)
            turn.unlock();
        const WaitResult waited = awaitAsResident(wait);
        if (waited == WaitResult::failed)
            return;
        if (waited == WaitResult::woken)
            m_residentWake.clear();
    }
}

bool ReadingTurns::visit(Platform::Deadline deadline, const std::function<bool()>& done)
{
    // One visitor at a time: a second is turned away at once with false and has read nothing.
    if (m_visiting.exchange(true))
        return false;
    // Muted before the turn is taken, so that packets meant for the visitor stop waking the
    // resident.
    m_residentWatch.mute();
    Platform::Deadline due = Platform::never;
    {
        const std::lock_guard turn(m_turn);
        // Asked before the first read, since the result may already be there.
        bool finished = done();
        while (!finished) {
            const Wait wait = m_reader.read();
            due = wait.deadline;
            // Tested after the read, so a visit whose deadline has already passed still reads once
            // unless it was finished from the start.
            if (done() || std::chrono::steady_clock::now() >= deadline)
                break;
            const WaitResult waited = awaitAsVisitor(wait, deadline);
            if (waited == WaitResult::failed)
                break;
            // A wake may mean that the condition now holds without any new packet, so it is asked
            // again before the next read.
            if (waited == WaitResult::woken) {
                m_visitorWake.clear();
                finished = done();
            }
        }
    }
    // Before another fetch may mute it again.
    m_residentWatch.hear();
    // The thread went to sleep without a deadline, and no packet may come to wake it in time for this one.
    if (due != Platform::never)
        m_residentWake.set();
    // Cleared last, so the next visitor's mute cannot be undone by this one's hear().
    m_visiting = false;
    return true;
}

WaitResult ReadingTurns::awaitAsResident(const Wait& wait)
{
    switch (wait.kind) {
    case Wait::Kind::none: return WaitResult::ready;
    case Wait::Kind::pause: return pauseUntil(Platform::deadlineIn(wait.pause), m_residentWake);
    case Wait::Kind::packets: return m_residentWatch.wait(wait.deadline);
    }
    return WaitResult::failed;
}

WaitResult ReadingTurns::awaitAsVisitor(const Wait& wait, Platform::Deadline deadline)
{
    switch (wait.kind) {
    case Wait::Kind::none: return WaitResult::ready;
    // The visitor's own deadline caps each sleep, so a long pause cannot outlast the fetch.
    case Wait::Kind::pause: return pauseUntil(std::min(Platform::deadlineIn(wait.pause), deadline), m_visitorWake);
    case Wait::Kind::packets: return m_reader.awaitPackets(std::min(wait.deadline, deadline), m_visitorWake);
    }
    return WaitResult::failed;
}

} // namespace Korva::KRGenTL
