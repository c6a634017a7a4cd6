/*
 * Tests CPacket and the CPacketManager that supplies its memory. The manager is configured once
 * per process, so tests of a policy run in a child process, which reports through its exit code.
 * The others use the default configuration and check how copies and views share data and when the
 * deleter is called.
 */
#include "qxsdk/memory/Packet.h"

#include "../PrintCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

using namespace Korva::Memory;

namespace {

/// A process has one configuration, so each runs in a process of its own.
void withPolicy(CPacketManager::Policy policy, CPacketManager::PoolParameter pool, void (*body)(CPacketManager&))
{
    // The policy has to be set before the manager is first used, as it cannot be changed later.
    const auto run = [&] {
        CPacketManager::config(policy, nullptr, &pool);
        body(*CPacketManager::instance());
        // Failures recorded in the child do not reach the parent by themselves, so they are
        // printed and turned into the exit code, 0 only if there were none.
        const testing::TestResult& result = *testing::UnitTest::GetInstance()->current_test_info()->result();
        for (int i = 0; i < result.total_part_count(); ++i)
            std::cerr << result.GetTestPartResult(i);
        std::exit(result.Failed());
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(0), "");
}

/// Fills each packet with a mark of its own, which an overlap with another would spoil.
void usePacketsAtRandom(unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<CPacket> packets(40);
    for (int step = 0; step < 3000; ++step) {
        const size_t slot = random() % packets.size();
        // Seeds 1 to 3 with 40 slots give the marks 40 to 159, distinct across the threads and
        // small enough for a byte.
        const auto mark = static_cast<uint8_t>(seed * packets.size() + slot);
        CPacket& packet = packets[slot];
        // Checked just before the packet is replaced, after other packets have been written
        // meanwhile. A packet still empty passes with zero of zero.
        ASSERT_EQ(std::count(packet.getBuffer(), packet.getBuffer() + packet.size(), mark), packet.size());
        packet = CPacket(random() % 9000, random() % 300);
        std::fill_n(packet.getBuffer(), packet.capacity(), mark);
        std::fill_n(packet.getExtraData(), packet.getExtraSize(), mark);
    }
}

void expectAWholePoolAfterRandomUse(CPacketManager& manager)
{
    PrintCapture log;
    {
        // The threads are joined at the end of this scope, which also frees their packets before
        // the pool is examined.
        const std::jthread users[] = {std::jthread(usePacketsAtRandom, 1), std::jthread(usePacketsAtRandom, 2),
                                      std::jthread(usePacketsAtRandom, 3)};
    }
    // Up to 120 packets of about 4500 bytes want more than the 300 KiB there are, so the pool must
    // have run out at least once.
    EXPECT_NE(log.take().find("CPacket No Free Space"), std::string::npos);
    EXPECT_EQ(manager.getFreeSize(), manager.getBufferSize());
    // 256 + 32 + 8 + 4 make the 300 pages of the pool. These requests succeed only if the freed
    // pages have merged back into the largest blocks.
    for (const size_t pages : {256, 32, 8, 4})
        EXPECT_NE(manager.malloc(pages * 1024), nullptr) << pages;
    EXPECT_EQ(manager.getFreeSize(), 0);
}

} // namespace

TEST(Packet, ThePoolIsWholeAgainAfterRandomUse)
{
    withPolicy(CPacketManager::policyPool, {300 * 1024, 1024, 1}, expectAWholePoolAfterRandomUse);
    withPolicy(CPacketManager::policyPoolData, {300 * 1024, 1024, 64}, expectAWholePoolAfterRandomUse);
}

TEST(Packet, ThePoolServesTheSmallestBlockThatFits)
{
    withPolicy(CPacketManager::policyPool, {}, [](CPacketManager& manager) {
        PrintCapture log(Korva::Infra::logLevelInfo);
        // A second configuration is ignored with a message; the pool policy stays in force, as the
        // sizes below show.
        CPacketManager::config(CPacketManager::policySystem, nullptr, nullptr);
        EXPECT_NE(log.take().find("has been configured!"), std::string::npos);

        void* page = manager.malloc(1);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(page) % 1024, 0);
        // The whole 2097152 bytes less one page of 1024, the least that is handed out.
        EXPECT_EQ(manager.getFreeSize(), 2096128);
        manager.dumpNodes();
        EXPECT_NE(log.take().find("bufflist(0)id: 0, realIdx(2046)"), std::string::npos);
        manager.free(page);
        // Freeing the same page again must not count it twice; the free size returns to the full
        // pool and no further.
        manager.free(page);
        EXPECT_EQ(manager.getFreeSize(), 2097152);

        // A packet needs 152 bytes besides its data, so this one just fills a page. One byte of
        // extra data takes it to two pages, and the capacity grows to what they leave.
        EXPECT_EQ(CPacket(1024 - 152).capacity(), 1024 - 152);
        EXPECT_EQ(CPacket(1024 - 152, 1).capacity(), 2048 - 156);
        // As large as the whole pool, so nothing is left for those further bytes.
        EXPECT_FALSE(CPacket(2097152).valid());
    });
    withPolicy(CPacketManager::policyNoPackets, {}, [](CPacketManager&) { EXPECT_FALSE(CPacket(1).valid()); });
}

TEST(Packet, CopiesAndViewsShareTheData)
{
    PrintCapture log;
    CPacket packet(58, 300);
    // The requested 58 bytes are rounded up to 60, and it is 60 that limits resize and putBuffer
    // below.
    EXPECT_EQ(packet.capacity(), 60);
    EXPECT_EQ(packet.getExtraSize(), 300);
    EXPECT_FALSE(packet.resize(61));
    EXPECT_TRUE(CPacket(packet).resize(0));
    EXPECT_EQ(packet.putBuffer(std::string(100, 'x').data(), 100), 60);

    EXPECT_FALSE(CPacket(packet, 60, 0).valid());
    // The sum 2 + SIZE_MAX wraps to 1, so a check of the sum alone would let this view pass.
    EXPECT_FALSE(CPacket(packet, 2, SIZE_MAX).valid());
    EXPECT_FALSE(CPacket(SIZE_MAX).valid());
    const CPacket view(packet, 57, 3);
    EXPECT_EQ(view.getBuffer(), packet.getBuffer() + 57);
    // The view holds a reference of its own, so the data outlives the packet it was made from.
    packet.reset();
    EXPECT_EQ(std::string(view.getBuffer(), view.getBuffer() + view.size()), "xxx");
}

TEST(Packet, TheLastReferenceCallsTheDeleter)
{
    using Calls = std::vector<std::pair<void*, size_t>>;
    Calls calls;
    const CPacket::Deleter deleter([&](void* pointer, size_t size) { calls.emplace_back(pointer, size); });
    char buffer[8];

    // The packet around the buffer is a temporary; only the view keeps it alive, so the deleter
    // must not run yet.
    CPacket view(CPacket(buffer, sizeof buffer, deleter), 1, 2);
    // This packet ends without having been given data, and the deleter is not called for it.
    EXPECT_TRUE(CPacket(16, deleter, &calls).valid());
    EXPECT_EQ(calls, Calls());
    view = CPacket(16, deleter, &calls);
    EXPECT_EQ(view.putBuffer(buffer, 5), 5);
    // Here putBuffer took over the address instead of copying the bytes.
    EXPECT_EQ(static_cast<void*>(view.getBuffer()), buffer);
    view.reset();
    // The first call came when view was assigned anew, the second at its reset. Each gets the full
    // size from the construction, 8 and 16, not the size of the view or of the five bytes put.
    EXPECT_EQ(calls, (Calls{{buffer, 8}, {&calls, 16}}));
}
