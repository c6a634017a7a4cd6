#include "transport/common/FrameRing.h"

#include "transport/common/Component.h"

#include <gtest/gtest.h>

using namespace Korva::KRGenTL;

namespace {

struct Frame final : TComponent<ITLFrameBuffer> {
    explicit Frame(int& counter) : TComponent("TestFrame"), alive(++counter) {}
    ~Frame() override { --alive; }

    int& alive;
};

} // namespace

TEST(FrameRing, KeepsOrderAcrossTheWrapAndHoldsNoFrameThatHasLeft)
{
    int alive = 0;
    TFrameRing ring;
    ring.resize(3);
    std::vector<ITLFrameBuffer*> pushed;
    const auto push = [&] { return ring.push(TLFrameBufferPtr(pushed.emplace_back(new Frame(alive)))); };

    ASSERT_TRUE(push() && push() && push());
    EXPECT_EQ(ring.pop().get(), pushed[0]);
    EXPECT_EQ(alive, 2);
    EXPECT_TRUE(push());
    EXPECT_FALSE(push());
    for (size_t i = 1; i <= 3; ++i)
        EXPECT_EQ(ring.pop().get(), pushed[i]);
    EXPECT_FALSE(ring.pop());

    push();
    ring.clear();
    EXPECT_EQ(alive, 0);
}
