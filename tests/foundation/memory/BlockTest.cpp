/*
 * Exercises the three memory classes: CBlock, which shares data by reference and calls two hooks
 * at the end, CBuffer, which owns bytes that grow, and CMemPool, which hands out blocks of one
 * size. The block tests read the order and arguments of the hooks from a string that the hooks
 * write.
 */
#include "qxsdk/memory/Block.h"

#include "foundation/PrintCapture.h"
#include "qxsdk/memory/Buffer.h"
#include "qxsdk/memory/MemPool.h"

#include <gmock/gmock.h>

#include <cstring>
#include <thread>

using namespace Korva::Memory;

namespace {

struct Block : testing::Test {
    // The hooks note what they were given: the data hook whether it got the very array of the
    // fixture, the extra hook the first byte of the extra area, or null if there is none.
    CBlock make(uint32_t extraSize)
    {
        return {pixels, sizeof pixels, extraSize,
                [this](unsigned char* data) { hooks += data == pixels ? "data " : "wrong "; },
                [this](unsigned char* extra) { hooks += extra ? "extra" + std::to_string(*extra) + " " : "null "; }};
    }

    unsigned char pixels[4] = {1, 2, 3, 4};
    std::string hooks;
};

std::string contentOf(const CBuffer& buffer)
{
    return {static_cast<const char*>(buffer.getBuffer()), buffer.size()};
}

} // namespace

TEST_F(Block, TheLastReferenceOnAnyThreadRunsTheExtraHookAndThenTheDataHook)
{
    CBlock block = make(8);
    EXPECT_EQ(block.data(), pixels);
    // Resetting a block to itself must not drop the last reference on the way.
    block.reset(block);
    {
        std::vector<std::jthread> holders;
        for (int count = 0; count < 4; ++count) {
            // Each thread owns a copy and keeps making and dropping more, so the count changes
            // from four threads at once.
            holders.emplace_back([held = block] {
                for (int round = 0; round < 1000; ++round)
                    ASSERT_TRUE(CBlock(held).valid());
            });
        }
        // The threads may still hold references here, so any thread can be the last. They are
        // joined at the end of the scope, before the string is read.
        block = CBlock();
    }
    EXPECT_EQ(hooks, "extra0 data ");
    EXPECT_FALSE(block.valid() || block.extraData() || block.size());

    make(0);
    // Without an extra area the extra hook still runs, with a null pointer.
    EXPECT_EQ(hooks, "extra0 data null data ");
}

TEST_F(Block, AClonesDataIsItsOwnAndItsExtraHookTheSources)
{
    CBlock block = make(8);
    block.extraData()[0] = 5;
    CBlock plain = block.clone();
    // With a function given, the extra area starts at zero instead of as a copy: 0 + 8 yields 8,
    // where a copied 5 would yield 13.
    CBlock filled = block.clone([](unsigned char* extra, unsigned size) { extra[0] += size; });
    EXPECT_FALSE(block.clone({}).valid());
    EXPECT_FALSE(CBlock().clone().valid());

    block.reset();
    // Changed after cloning, so the 1 expected next proves that the clone has bytes of its own.
    pixels[0] = 9;
    EXPECT_THAT(std::vector(plain.data(), plain.data() + plain.size()), testing::ElementsAre(1, 2, 3, 4));
    plain.reset();
    filled.reset();
    // The data hook runs for the source alone, as the clones own their data; the extra hook runs
    // for all three.
    EXPECT_EQ(hooks, "extra5 data extra5 extra8 ");
}

TEST(Buffer, GrowsExactlyOrByWholeSteps)
{
    const std::string bytes(1000, 'b');
    CBuffer buffer;
    EXPECT_EQ(buffer.putBuffer(bytes.data(), 1000), 1000U);
    EXPECT_EQ(buffer.capacity(), 1000U);

    buffer.setIncreasedSize(1024);
    // The source is the buffer's own storage, which moves as 1100 bytes need two steps of 1024;
    // the bytes have to be copied before the old storage goes.
    buffer.putBuffer(buffer.getBuffer(), 100);
    EXPECT_EQ(buffer.capacity(), 2048U);
    EXPECT_EQ(contentOf(buffer), std::string(1100, 'b'));

    buffer.resize(3000);
    // With a step set, resize rounds the size itself up, here to three steps, whereas reserve
    // takes its 3100 exactly.
    EXPECT_EQ(buffer.size(), 3072U);
    buffer.reserve(3100);
    buffer.resize(0);
    EXPECT_EQ(buffer.capacity(), 3100U);
    // An empty buffer reports no address although its storage is still there.
    EXPECT_EQ(buffer.getBuffer(), nullptr);

    buffer.reset();
    // The reset also forgot the step, so 10 stays 10.
    buffer.resize(10);
    EXPECT_EQ(buffer.capacity(), 10U);
}

TEST(Buffer, AnImpossibleSizeIsLoggedAndChangesNothing)
{
    PrintCapture log(Korva::Infra::logLevelInfo);
    CBuffer buffer;
    buffer.setIncreasedSize(16);
    buffer.putBuffer("abc", 3);

    // Adding this to the three bytes present would overflow and look like a small size.
    EXPECT_EQ(buffer.putBuffer("x", SIZE_MAX), 0U);
    // Rounding up to a multiple of 16 would wrap around to 0.
    buffer.resize(SIZE_MAX - 3);
    buffer.reserve(SIZE_MAX);
    EXPECT_THAT(log.take(), testing::MatchesRegex(".*putbuffer ReMalloc.*resize ReMalloc.*reserve Malloc fail:\n"));
    EXPECT_EQ(contentOf(buffer), "abc");
}

TEST(MemPool, HandsOutSeparateBlocksAndReusesTheLastFreedFirst)
{
    for (const uint32_t size : {4, 13}) {
        // Even a pool for 4 bytes hands out blocks with 8 usable ones.
        const size_t usable = std::max(size, 8U);
        Detail::CMemPool pool(size, 3);
        std::vector<char*> blocks;
        for (char mark = 0; mark < 10; ++mark)
            std::memset(blocks.emplace_back(static_cast<char*>(pool.malloc())), mark, usable);
        // Read only after all ten are filled, so blocks that overlap would show a foreign mark.
        for (char mark = 0; mark < 10; ++mark)
            EXPECT_EQ(std::string(blocks[mark], usable), std::string(usable, mark));

        pool.free(blocks[1]);
        pool.free(blocks[7]);
        // The block freed last comes back first: 7, then 1.
        EXPECT_EQ(pool.malloc(), static_cast<void*>(blocks[7]));
        EXPECT_EQ(pool.malloc(), static_cast<void*>(blocks[1]));
    }
}
