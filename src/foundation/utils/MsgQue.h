#pragma once

#include "foundation/memory/PoolAllocator.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <mutex>
#include <vector>

namespace Korva::Utils {

/// A bounded queue between any number of threads. Elements of a higher level come out first, those of one level in
/// order of arrival. Elements are destroyed without the lock.
///
/// A consumer runs `while (thread.looping()) if (queue.pop(element, true)) ...`. Its owner ends it with cancelThread,
/// stopWaiting and stopAndJoin: unlike a stop element, that cannot be refused by a full queue.
template <class T>
class TMsgQue {
public:
    explicit TMsgQue(uint32_t capacity = 1024, int levels = 1)
        : m_levels(static_cast<size_t>(std::max(levels, 1))), m_capacity(capacity)
    {}

    virtual ~TMsgQue() = default;

    /// False, dropping the element, if the queue is full or has no such level.
    bool push(T element, int level = 0) { return add(std::move(element), level, true); }
    /// As push, but also into a full queue: for the few elements that must not be lost.
    bool pushPastCapacity(T element, int level = 0) { return add(std::move(element), level, false); }

    /// Takes the front element, or with remove false copies it. False if there is none: at once without wait,
    /// otherwise only after stopWaiting.
    bool pop(T& out, bool wait, bool remove = true)
    {
        std::unique_lock lock(m_mutex);
        if (wait)
            m_changed.wait(lock, [this] { return waitIsOver(); });
        return takeFront(lock, out, remove);
    }

    /// As pop with wait, but gives up after the time-out.
    bool popFor(T& out, std::chrono::milliseconds timeout, bool remove = true)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, timeout, [this] { return waitIsOver(); });
        return takeFront(lock, out, remove);
    }

    /// Wakes the consumers; no pop waits until resumeWaiting. Elements are still accepted and handed out.
    void stopWaiting() { setWaiting(false); }
    void resumeWaiting() { setWaiting(true); }

    void clear()
    {
        Elements dropped;
        const std::lock_guard lock(m_mutex);
        for (Elements& level : m_levels)
            dropped.splice(dropped.end(), level);
        m_size = 0;
    }

    /// Elements already queued stay.
    void setCapacity(uint32_t capacity)
    {
        const std::lock_guard lock(m_mutex);
        m_capacity = capacity;
    }

    size_t size() const
    {
        const std::lock_guard lock(m_mutex);
        return m_size;
    }

private:
    using Elements = std::list<T, Memory::TPoolAllocator<T>>;

    bool add(T element, int level, bool bounded)
    {
        if (level < 0 || static_cast<size_t>(level) >= m_levels.size())
            return false;
        const std::lock_guard lock(m_mutex);
        if (bounded && m_size >= m_capacity)
            return false;
        m_levels[static_cast<size_t>(level)].push_back(std::move(element));
        ++m_size;
        m_changed.notify_all();
        return true;
    }

    bool waitIsOver() const { return m_size > 0 || !m_waiting; }

    void setWaiting(bool waiting)
    {
        const std::lock_guard lock(m_mutex);
        m_waiting = waiting;
        m_changed.notify_all();
    }

    bool takeFront(std::unique_lock<std::mutex>& lock, T& out, bool remove)
    {
        const auto level = std::find_if(m_levels.rbegin(), m_levels.rend(), [](auto& each) { return !each.empty(); });
        if (level == m_levels.rend())
            return false;

        Elements taken;
        if (remove) {
            taken.splice(taken.end(), *level, level->begin());
            --m_size;
        } else {
            taken.push_back(level->front());
        }
        lock.unlock();
        out = std::move(taken.front());
        return true;
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Elements> m_levels;
    size_t m_size = 0;
    uint32_t m_capacity;
    bool m_waiting = true;
};

} // namespace Korva::Utils
