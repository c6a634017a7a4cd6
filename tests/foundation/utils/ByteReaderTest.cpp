/*
 * Checks number and text reads in both byte orders, up to a read past the end.
 */
#include "foundation/utils/ByteWriter.h"

#include <gtest/gtest.h>

namespace {

using namespace Korva;

TEST(ByteReader, ReadsBothOrdersAndStaysOverrunOnceItIs)
{
    const std::vector<uint8_t> bytes = {1, 2, 3, 4, 5, 6, 7, 'a', 0, 'b', 'c', 'd', 9};
    EXPECT_EQ(ByteWriter().be24(0x010203).le32(0x07060504).take(), std::vector(bytes.begin(), bytes.begin() + 7));

    ByteReader in(bytes);
    EXPECT_EQ(in.be24(), 0x010203u);
    EXPECT_EQ(in.le32(), 0x07060504u);
    EXPECT_EQ(in.text(3), "a");
    EXPECT_EQ(in.text(2), "cd");
    EXPECT_FALSE(in.overran());
    // One byte is left, so this read fails, and u8 then gives 0 although the 9 is still there.
    EXPECT_EQ(in.be16(), 0);
    EXPECT_EQ(in.u8(), 0);
    EXPECT_TRUE(in.overran());
}

} // namespace
