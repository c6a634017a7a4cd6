#pragma once

#include "qxsdk/infra/Function.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace Korva::Infra {

/// What TSignal's attach and detach return in place of the new number of callbacks.
enum SignalError : int { signalNotFound = -1, signalExists = -2, signalFull = -3, signalEmptyProc = -4 };

/// Where TSignal::attach puts a callback; the last two shift the others to make room.
enum SignalPosition : int { signalFirstFree = 0, signalBack = 1, signalFront = 2 };

/// A fixed number of callback slots, such as TSignal<const SConnectArg&>. Any thread may call any member. Callbacks
/// run, and are destroyed, without the lock, so they may attach, detach and emit. The owner destroys a signal only
/// when no emit is running.
template <class... Args>
class TSignal {
public:
    using Proc = TFunction<void, Args...>;

    explicit TSignal(int capacity) : m_slots(static_cast<size_t>(std::max(capacity, 0))) {}

    /// The new number of callbacks, or signalEmptyProc, signalExists or signalFull.
    int attach(const Proc& proc, int position = signalFirstFree)
    {
        if (!proc)
            return signalEmptyProc;
        const std::lock_guard lock(m_mutex);
        if (holds(proc))
            return signalExists;
        Slot* slot = makeRoom(position);
        if (!slot)
            return signalFull;
        *slot = {proc, ++m_lastTicket};
        return ++m_count;
    }

    /// The new number of callbacks, or signalEmptyProc or signalNotFound. No call begins afterwards. With wait, the
    /// running calls of the callback have ended too, unless the caller is itself inside a callback of this signal.
    int detach(const Proc& proc, bool wait = false)
    {
        if (!proc)
            return signalEmptyProc;
        Slot detached;
        std::unique_lock lock(m_mutex);
        const auto slot = std::ranges::find(m_slots, proc, &Slot::proc);
        if (slot == m_slots.end())
            return signalNotFound;
        std::swap(detached, *slot);
        const int remaining = --m_count;
        if (wait)
            waitForCalls(lock, [&](uint64_t ticket) { return ticket == detached.ticket; });
        return remaining;
    }

    /// Frees every slot. With wait it also waits, as detach does, for the calls of all callbacks ever attached.
    void detachAll(bool wait = false)
    {
        std::vector<Slot> detached(m_slots.size());
        std::unique_lock lock(m_mutex);
        std::ranges::swap_ranges(detached, m_slots);
        m_count = 0;
        if (wait)
            waitForCalls(lock, [last = m_lastTicket](uint64_t ticket) { return ticket <= last; });
    }

    bool isAttached(const Proc& proc) const
    {
        const std::lock_guard lock(m_mutex);
        return holds(proc);
    }

    /// Takes no lock, as it is asked for every frame: a callback attached meanwhile may or may not be counted.
    int count() const { return m_count.load(std::memory_order_acquire); }

    /// Calls the callbacks in slot order, on this thread. An exception from one of them ends the emit.
    void emit(Args... args)
    {
        std::unique_lock lock(m_mutex);
        for (const Slot& slot : m_slots) {
            if (slot.proc) {
                const Call call(*this, lock, slot);
                call.proc(args...);
            }
        }
    }

private:
    struct Slot {
        Proc proc;
        uint64_t ticket = 0; ///< Tells this attachment from a later one in the same slot.
    };

    /// One running call. It is listed, and the signal is unlocked, for as long as it exists.
    struct Call {
        Call(TSignal& owner, std::unique_lock<std::mutex>& held, const Slot& slot)
            : signal(owner), lock(held), proc(slot.proc), ticket(slot.ticket)
        {
            signal.m_calls.push_back(this);
            lock.unlock();
        }

        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;

        ~Call()
        {
            proc = {};
            lock.lock();
            std::erase(signal.m_calls, this);
            signal.m_callEnded.notify_all();
        }

        TSignal& signal;
        std::unique_lock<std::mutex>& lock;
        Proc proc;
        const uint64_t ticket;
        const std::thread::id thread = std::this_thread::get_id();
    };

    bool holds(const Proc& proc) const { return std::ranges::find(m_slots, proc, &Slot::proc) != m_slots.end(); }

    Slot* makeRoom(int position)
    {
        switch (position) {
        case signalFirstFree: return firstFree(m_slots.begin(), m_slots.end(), false);
        case signalFront: return firstFree(m_slots.begin(), m_slots.end(), true);
        case signalBack: return firstFree(m_slots.rbegin(), m_slots.rend(), true);
        default: return nullptr;
        }
    }

    template <class Iterator>
    static Slot* firstFree(Iterator first, Iterator last, bool moveToFirst)
    {
        const Iterator free = std::find_if(first, last, [](const Slot& slot) { return !slot.proc; });
        if (free == last)
            return nullptr;
        if (!moveToFirst)
            return &*free;
        std::rotate(first, free, free + 1);
        return &*first;
    }

    /// A caller inside a callback never waits: it could be waiting for itself, or for a callback that waits for it.
    template <class Predicate>
    void waitForCalls(std::unique_lock<std::mutex>& lock, Predicate isAwaited)
    {
        if (std::ranges::find(m_calls, std::this_thread::get_id(), &Call::thread) == m_calls.end())
            m_callEnded.wait(lock, [&] { return std::ranges::none_of(m_calls, isAwaited, &Call::ticket); });
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_callEnded;
    std::vector<Slot> m_slots; ///< Never reallocated, so an emit keeps its place while it is unlocked.
    std::vector<const Call*> m_calls;
    std::atomic<int> m_count = 0; ///< written under the lock
    uint64_t m_lastTicket = 0;
};

} // namespace Korva::Infra
