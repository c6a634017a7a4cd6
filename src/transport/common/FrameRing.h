#pragma once

#include "transport/contract/TLFrameBuffer.h"

#include <deque>

namespace Korva::KRGenTL {

/// Frames in order, at most a capacity of them. It has no lock: its owner guards it.
class TFrameRing {
public:
    explicit TFrameRing(size_t capacity) : m_capacity(capacity) {}

    /// False, with nothing kept, when full.
    bool push(const TLFrameBufferPtr& frame)
    {
        if (full())
            return false;
        m_frames.push_back(frame);
        return true;
    }
    /// The first frame, or none.
    TLFrameBufferPtr front() const { return m_frames.empty() ? TLFrameBufferPtr() : m_frames.front(); }
    void pop()
    {
        if (!m_frames.empty())
            m_frames.pop_front();
    }
    void clear() { m_frames.clear(); }
    /// Empties the ring, which then holds up to `capacity`.
    void resize(size_t capacity)
    {
        m_frames.clear();
        m_capacity = capacity;
    }

    size_t count() const { return m_frames.size(); }
    size_t capacity() const { return m_capacity; }
    bool full() const { return m_frames.size() >= m_capacity; }

private:
    size_t m_capacity;
    std::deque<TLFrameBufferPtr> m_frames;
};

} // namespace Korva::KRGenTL
