/*
 * Fills, wraps, clears and resizes a TFrameRing of three places, checking positions, totals and
 * the moment each frame is released. The frames live on the stack and their destroy() only counts,
 * so one frame can be released and used again.
 */
#include "transport/common/FrameRing.h"

#include <gtest/gtest.h>

namespace Korva::KRGenTL {
namespace {

/// Counts the frames that the last reference has let go of.
class Frame : public ITLFrameBuffer {
public:
    explicit Frame(int& destroyed) : m_destroyed(destroyed) {}
    void destroy() override { ++m_destroyed; }
    Infra::CVersion getVersion() override { return {"Frame", 0, 0, 1, "", __DATE__}; }

private:
    int& m_destroyed;
};

TEST(FrameRing, KeepsItsFramesInOrderRoundItsArrayAndReleasesThemWhenCleared)
{
    int destroyed = 0;
    Frame frames[4] = {Frame(destroyed), Frame(destroyed), Frame(destroyed), Frame(destroyed)};
    TFrameRing ring(3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(ring.push(TLFrameBufferPtr(&frames[i])));
    EXPECT_FALSE(ring.push(TLFrameBufferPtr(&frames[3])));
    EXPECT_EQ(destroyed, 1) << "a refused frame is not kept";

    EXPECT_EQ(ring.front().get(), &frames[0]);
    ring.pop();
    EXPECT_EQ(destroyed, 2);
    // The refused push gave up the frame's last reference, so a new one is taken for the next
    // pointer to own.
    frames[3].addRef();
    EXPECT_TRUE(ring.push(TLFrameBufferPtr(&frames[3])));
    // The fourth frame went into place 0, which pop() had freed, so both positions now stand at 1.
    EXPECT_EQ(std::tuple(ring.head(), ring.tail(), ring.count()), std::tuple(1u, 1u, 3u));
    EXPECT_EQ(std::tuple(ring.totalPut(), ring.totalTaken()), std::tuple(4u, 1u));
    EXPECT_EQ(ring.front().get(), &frames[1]);

    ring.clear();
    EXPECT_EQ(destroyed, 5);
    EXPECT_EQ(std::tuple(ring.head(), ring.tail(), ring.count()), std::tuple(0u, 0u, 0u));
    // Clearing counts the three frames as taken and resets the positions, but not the totals;
    // resize() below does reset them.
    EXPECT_EQ(std::tuple(ring.totalPut(), ring.totalTaken()), std::tuple(4u, 4u));
    EXPECT_FALSE(ring.front());

    ring.resize(0);
    EXPECT_FALSE(ring.push(TLFrameBufferPtr()));
    EXPECT_EQ(ring.totalPut(), 0u);
}

} // namespace
} // namespace Korva::KRGenTL
