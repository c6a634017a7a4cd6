#pragma once

#include "transport/contract/TLFrameBuffer.h"

#include <memory>

namespace Korva::KRGenTL {

/// The frames handed back to a stream, oldest first, in an array of a fixed capacity. It has no lock: its owner guards
/// it.
class TFrameRing {
public:
    explicit TFrameRing(size_t capacity) { resize(capacity); }

    /// False, with nothing kept, when full: a frame stored over the oldest would take the place of one still held.
    bool push(const TLFrameBufferPtr& frame)
    {
        if (full())
            return false;
        m_frames[m_tail] = frame;
        m_tail = next(m_tail);
        ++m_count;
        ++m_totalPut;
        return true;
    }
    /// The oldest frame, or none.
    TLFrameBufferPtr front() const { return m_count > 0 ? m_frames[m_head] : TLFrameBufferPtr(); }
    /// Releases the oldest frame.
    void pop()
    {
        if (m_count == 0)
            return;
        m_frames[m_head].reset();
        m_head = next(m_head);
        --m_count;
        ++m_totalTaken;
    }
    /// Releases every frame, and starts the array again from its first element.
    void clear()
    {
        while (m_count > 0)
            pop();
        m_totalTaken = m_totalPut;
        m_head = m_tail = 0;
    }
    /// Releases every frame, and holds up to `capacity` from now on. Both totals start again.
    void resize(size_t capacity)
    {
        clear();
        m_frames = std::make_unique<TLFrameBufferPtr[]>(capacity);
        m_capacity = capacity;
        m_totalTaken = m_totalPut = 0;
    }

    size_t count() const { return m_count; }
    size_t capacity() const { return m_capacity; }
    bool full() const { return m_count >= m_capacity; }
    /// Where the oldest frame is, and where the next will go.
    size_t head() const { return m_head; }
    size_t tail() const { return m_tail; }
    /// Frames taken out and put in since the last resize; they wrap around together.
    uint32_t totalTaken() const { return m_totalTaken; }
    uint32_t totalPut() const { return m_totalPut; }

private:
    size_t next(size_t index) const { return index + 1 == m_capacity ? 0 : index + 1; }

    std::unique_ptr<TLFrameBufferPtr[]> m_frames;
    size_t m_capacity = 0;
    size_t m_head = 0;
    size_t m_tail = 0;
    size_t m_count = 0;
    uint32_t m_totalTaken = 0;
    uint32_t m_totalPut = 0;
};

} // namespace Korva::KRGenTL
