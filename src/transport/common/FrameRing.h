#pragma once

#include "transport/contract/TLFrameBuffer.h"

namespace Korva::KRGenTL {

/// The frames that were handed back to a stream, oldest first. Its stream guards it.
class TFrameRing {
public:
    /// Releases the frames held.
    void resize(size_t capacity)
    {
        m_frames.assign(capacity, {});
        m_head = 0;
        m_count = 0;
    }

    void clear() { resize(m_frames.size()); }

    /// False when the ring is full.
    bool push(TLFrameBufferPtr frame)
    {
        if (m_count == m_frames.size())
            return false;
        m_frames[(m_head + m_count++) % m_frames.size()] = std::move(frame);
        return true;
    }

    /// The oldest frame; null when there is none.
    TLFrameBufferPtr pop()
    {
        if (m_count == 0)
            return {};
        --m_count;
        return std::move(m_frames[std::exchange(m_head, (m_head + 1) % m_frames.size())]);
    }

    size_t count() const { return m_count; }

private:
    std::vector<TLFrameBufferPtr> m_frames;
    size_t m_head = 0;
    size_t m_count = 0;
};

} // namespace Korva::KRGenTL
