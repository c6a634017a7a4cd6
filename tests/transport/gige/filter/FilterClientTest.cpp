/*
 * Runs the filter client's calls against a scripted driver that records the control codes, refuses
 * those a test names and hands out the items a test has queued. HandOver gives the driver the
 * client's own block, so the tests read and write that memory by numeric offset. Items travel from
 * addItem through a Wait request to getDataItem and back through releaseDataItem, while events
 * enter through notify and the listener. The fixture installs the driver before it binds, so a
 * test starts with a bound handle and an empty list of codes.
 */
#include "qxsdk/driver/gige_filter.h"

#include "platform/Driver.h"
#include "platform/PageMemory.h"
#include "support/Environment.h"
#include "transport/common/driver/RingMemory.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <deque>
#include <future>
#include <set>

using Korva::KRGenTL::CRingMemory;
using namespace Korva::Platform;
using namespace std::chrono_literals;

namespace {

// The scripted driver goes by the numbers, not by the client's own declarations.
constexpr uint32_t Bind = 0x170038, HandOver = 0x170040, Wait = 0x170044, GiveBack = 0x170048, Start = 0x17004C,
                   Stop = 0x170050, Drop = 0x17006C;

using Codes = std::vector<uint32_t>;

// The offset may be negative, because an item's pointer has fields on both sides of it.
template <class T>
T& at(void* base, ptrdiff_t offset)
{
    return *reinterpret_cast<T*>(static_cast<uint8_t*>(base) + offset);
}

struct ScriptedDriver final : Driver {
    struct OpenDevice final : Device {
        explicit OpenDevice(ScriptedDriver& owner) : driver(owner) {}
        std::shared_ptr<const void> lentMemory() override { return nullptr; }

        RequestResult request(uint32_t code, std::span<const uint8_t> in, std::span<uint8_t> out,
                              std::chrono::milliseconds) override
        {
            // Noted before the refusal check, so refused requests appear in the list too.
            driver.codes.push_back(code);
            if (driver.refused.contains(code))
                return RequestResult::refused;
            // The bits above the low 32 are set on purpose. The layout test compares the whole
            // 64-bit handle with a 32-bit word of the block, which can only match if the client
            // drops them.
            if (code == Bind)
                at<uint64_t>(out.data(), 0) = 0xABCD00000000 | newDriverHandle();
            // The span refers to the client's memory and is no copy. What a test writes there is
            // what the client reads, and a later HandOver replaces the span.
            if (code == HandOver)
                driver.block = {const_cast<uint8_t*>(in.data()), in.size()};
            // An empty queue looks like a wait that ran out, which ends getDataItem without an
            // item.
            if (code == Wait && driver.items.empty())
                return RequestResult::timedOut;
            if (code == Wait) {
                at<uint8_t*>(out.data(), 0) = driver.items.front();
                driver.items.pop_front();
            }
            return RequestResult::done;
        }

        ScriptedDriver& driver;
    };

    std::vector<std::string> list() override { return {}; }
    std::unique_ptr<Device> open(const std::string&) override { return std::make_unique<OpenDevice>(*this); }
    void listen(Listener newListener) override { listener = std::move(newListener); }
    std::optional<std::string> version() override { return {}; }

    // Records begin at 0x400 and are 0x70, or 112, bytes apart: record(1) is at 0x470, and a block
    // for two buffers takes 1024 + 2 * 112 = 1248 bytes.
    uint8_t* record(size_t index) const { return block.data() + 0x400 + index * 0x70; }

    // Queues an item in the given buffer. The record's first word holds the buffer's address, the
    // item's pointer lies 64 bytes further on, with the index 6 bytes before it and the status 42
    // bytes after it. A block must have been handed over first, because the address is read from
    // it.
    uint8_t* addItem(uint16_t index, uint16_t status)
    {
        uint8_t* item = at<uint8_t*>(record(index), 0) + 64;
        at<uint16_t>(item, -6) = index;
        at<uint16_t>(item, 42) = status;
        return items.emplace_back(item);
    }

    void notify(uint32_t kind, uint64_t handle, uint32_t event) const
    {
        // The listener gets 38 of the 40 bytes, so the last field arrives as the 16-bit value
        // 0x8001. The test of callbacks finds 77 again as blockId, 88 as timeStamp and 2 as
        // channel.
        const std::array<uint32_t, 10> words{0, kind, static_cast<uint32_t>(handle), event, 77, 0, 88, 0, 2, 0x8001};
        listener({reinterpret_cast<const uint8_t*>(words.data()), 38});
    }

    // Empties the list as well, so the next comparison covers only the requests made since.
    Codes takeCodes() { return std::exchange(codes, {}); }

    Codes codes;
    std::set<uint32_t> refused;
    std::span<uint8_t> block;
    std::deque<uint8_t*> items;
    Listener listener;
};

struct FilterClient : testing::Test {
    FilterClient()
    {
        installDriver(DriverFamily::gigeFilter, driver);
        EXPECT_TRUE(bindFilter(mac, 5000, &handle));
        driver->takeCodes();
    }

    // A test may have unbound the handle already, so the result is not checked.
    ~FilterClient() override
    {
        unbindFilter(handle);
        installDriver(DriverFamily::gigeFilter, nullptr);
    }

    uint8_t* getItem() const
    {
        // Starts at 1 so that a failed call has to write the 0 itself to pass the check below.
        uint64_t item = 1;
        const bool got = getDataItem(handle, 0, &item);
        EXPECT_EQ(got, item != 0);
        return reinterpret_cast<uint8_t*>(item);
    }

    bool release(uint8_t* item) const { return releaseDataItem(handle, reinterpret_cast<uint64_t>(item)); }

    static bool hasNotificationThread()
    {
        // The shell is a child of the test process, so $PPID leads to the names of this process's
        // threads.
        return runCommand("grep -q filterNotify /proc/$PPID/task/*/comm").status == 0;
    }

    const uint8_t mac[6] = {2, 0, 0, 0, 0, 1};
    const std::shared_ptr<ScriptedDriver> driver = std::make_shared<ScriptedDriver>();
    uint64_t handle = 0;
    SFilterInfo info{1000, 2, 1416, 3, 4000, 1, 0x020AA8C0};
};

TEST_F(FilterClient, SharesABlockOfTheAgreedLayout)
{
    const SStreamControlInfo control{50};
    // Before setFilterInfo there is no block to hold the setting or to start with, so both calls
    // must fail.
    EXPECT_FALSE(setStreamControlInfo(handle, &control) || startFilter(handle, 0));
    ASSERT_TRUE(setFilterInfo(handle, &info));
    ASSERT_TRUE(setStreamControlInfo(handle, &control) && setSingleResendMaxPacketNum(handle, 11) &&
                setMaxLostPacketNum(handle, 12) && setResendRequestRetryByPacket(handle, 13));

    uint8_t* block = driver->block.data();
    uint8_t* buffer = at<uint8_t*>(driver->record(1), 0);
    at<uint32_t>(block, 0x60) = 0x00100002;
    at<uint32_t>(buffer, 0x10) = 0xFFFFFFFF;
    // Leftovers that startFilter has to clear; the table below expects 0 at these offsets. 0x3FC
    // is the last word before the records.
    for (const ptrdiff_t offset : {0x9C, 0xFC, 0x100, 0x3FC})
        at<uint32_t>(block, offset) = 9;
    ASSERT_TRUE(startFilter(handle, 2));
    // The two bytes at offset 0x10 of the buffer are zeroed and the two after them stay, which
    // turns 0xFFFFFFFF into 0xFFFF0000 in little-endian order. The halves of the word at 0x60,
    // 0x10 and 2, match that offset and length.
    EXPECT_EQ(at<uint32_t>(buffer, 0x10), 0xFFFF0000);

    EXPECT_EQ(driver->block.size(), 1024u + 2 * 112);
    // A 64-bit address, hence checked apart from the 32-bit words below.
    EXPECT_EQ(at<uint8_t*>(block, 0x18), block);
    // Some words pack two values: 4000 << 16 | 3 has 3 in its low half, and 1 << 16 | 1248 has the
    // size of the block there. 1000 + 0x4000 = 17384 is the first value of info plus 16 KiB, and
    // it stands in the second record too.
    const std::pair<ptrdiff_t, uint64_t> words[] = {{0x00, handle},
                                                    {0x04, 1000},
                                                    {0x08, 2},
                                                    {0x0C, 1416},
                                                    {0x10, 4000 << 16 | 3},
                                                    {0x14, 1000 + 0x4000},
                                                    {0x20, 1 << 16 | 1248},
                                                    {0x24, 50},
                                                    {0x2C, 2},
                                                    {0x30, 0x01010003},
                                                    {0x34, 0x100000},
                                                    {0x38, 11},
                                                    {0x3C, 12},
                                                    {0x40, 13},
                                                    {0x44, 0x020AA8C0},
                                                    {0x98, 1},
                                                    {0x9C, 0},
                                                    {0xFC, 0},
                                                    {0x100, 0},
                                                    {0x3FC, 0},
                                                    {0x400 + 0x70 + 0x20, 1000 + 0x4000}};
    for (const auto& [offset, value] : words)
        EXPECT_EQ(at<uint32_t>(block, offset), value) << "at " << offset;

    // Each word holds its own offset, so a counter that comes back tells which word it was read
    // from. The first two come back swapped, 0xA4 before 0xA0.
    for (uint32_t offset = 0xA0; offset < 0x100; offset += 4)
        at<uint32_t>(block, offset) = offset;
    // Both values are hundredths. 2550 / 100 gives 25.5 frames, and 12'500'000'000 / 100 =
    // 125'000'000 bytes, times 8 / 1e6, gives 1000 megabits.
    at<uint64_t>(block, 0x148) = 2550;
    at<uint64_t>(block, 0x150) = 12'500'000'000;
    SFilterStatistics statistics;
    std::array<uint32_t, 14> counters;
    ASSERT_TRUE(getStreamStatistics(handle, &statistics));
    std::memcpy(counters.data(), &statistics, sizeof counters);
    EXPECT_EQ(counters, (std::array<uint32_t, 14>{0xA4, 0xA0, 0xA8, 0xAC, 0xB0, 0xB4, 0xE0, 0xE4, 0xE8, 0xEC, 0xF0,
                                                  0xF4, 0xF8, 0xFC}));
    EXPECT_EQ(std::pair(statistics.fps, statistics.bandwidth), std::pair(25.5, 1000.0));

    uint32_t lost = 0;
    // Five counters make up the lost frames; 0xE8, 0xF4 and 0xFC are reported above but do not
    // count here.
    EXPECT_TRUE(getLostFrameCount(handle, &lost) && lost == 0xE0 + 0xE4 + 0xEC + 0xF0 + 0xF8);
    EXPECT_TRUE(resetStreamStatistics(handle) && getLostFrameCount(handle, &lost) && lost == 0);
}

TEST_F(FilterClient, KeepsTheBlockWhileItsSizesFitAndRefusesWhatItCannotDescribe)
{
    ASSERT_TRUE(setFilterInfo(handle, &info) && startFilter(handle, 0));
    // Both are refused while the filter runs, and neither reaches the driver: the list below has
    // nothing between Start and Stop.
    EXPECT_FALSE(setFilterInfo(handle, &info) || startFilter(handle, 0));
    EXPECT_TRUE(stopFilter(handle) && setFilterInfo(handle, &info));
    // The second setFilterInfo has the same sizes, so the block is handed over again without a
    // Drop.
    EXPECT_EQ(driver->takeCodes(), (Codes{HandOver, Start, Stop, HandOver}));

    // The largest count that fits: 1024 + 575 * 112 = 65424 still goes into the 16-bit half at
    // 0x20 that holds the block's size, while 576 buffers would make it 65536. The other two
    // refusals below are for no buffers at all and for a size that overflows 32 bits once 0x4000
    // is added.
    info.bufferCount = 575;
    EXPECT_TRUE(setFilterInfo(handle, &info));
    EXPECT_EQ(driver->takeCodes(), (Codes{Drop, HandOver}));
    for (const SFilterInfo& refused : {SFilterInfo{1000, 576}, SFilterInfo{1000, 0}, SFilterInfo{0xFFFFFFFF, 1}})
        EXPECT_FALSE(setFilterInfo(handle, &refused));

    driver->refused = {HandOver};
    // setNeedResend fails as well, so a refused HandOver does not leave the earlier block in use.
    EXPECT_FALSE(setFilterInfo(handle, &info) || setNeedResend(handle, 0));

    const uint64_t closed = handle;
    EXPECT_TRUE(stopFilter(closed) && unbindFilter(closed) && bindFilter(mac, 5000, &handle));
    // Binding the same address again does not revive the old handle.
    EXPECT_FALSE(stopFilter(closed) || unbindFilter(closed) || stopFilter(0));
}

TEST_F(FilterClient, AnItemIsGivenBackOnceAndOutlivesItsBlockAndItsBinding)
{
    ASSERT_TRUE(setFilterInfo(handle, &info));
    uint8_t* first = driver->addItem(0, 0);
    at<uint32_t>(first, -20) = 1234;
    // While it waits in the driver's queue the item is not yet the caller's to release.
    EXPECT_FALSE(release(first));
    ASSERT_EQ(getItem(), first);
    // The client has copied the word at -20 to 44 on the way; the scripted driver writes nothing
    // there.
    EXPECT_EQ(at<uint32_t>(first, 44), 1234u);
    EXPECT_TRUE(release(first));
    EXPECT_FALSE(release(first));
    EXPECT_EQ(getItem(), nullptr);

    uint8_t* acrossBlocks = driver->addItem(1, 0);
    ASSERT_EQ(getItem(), acrossBlocks);
    driver->takeCodes();
    // The sizes are unchanged, yet an item is still out, so the client drops the block and hands
    // over a new one. The old memory has to stay usable until the release, which the write at 500
    // tries out. The release sends no GiveBack, because the driver has already dropped that block.
    ASSERT_TRUE(setFilterInfo(handle, &info));
    acrossBlocks[500] = 1;
    EXPECT_TRUE(release(acrossBlocks));
    EXPECT_EQ(driver->takeCodes(), (Codes{Drop, HandOver}));

    uint8_t* acrossUnbind = driver->addItem(0, 0);
    ASSERT_EQ(getItem(), acrossUnbind);
    ASSERT_TRUE(unbindFilter(handle));
    // The memory outlives the binding too, though the closed handle can no longer release the
    // item.
    acrossUnbind[500] = 1;
    EXPECT_FALSE(release(acrossUnbind));
}

TEST_F(FilterClient, ItemsThatAreNoFramesEnlargeABufferWithinReasonOrBecomeEvents)
{
    ASSERT_TRUE(setFilterInfo(handle, &info));
    uint8_t* tooSmall = driver->addItem(0, 5);
    uint8_t* absurd = driver->addItem(1, 5);
    // The word at -12 says how many bytes were missing. For buffer 0 the new size is 1000 + 5000 +
    // 0x4000 = 22384, noted at 0x24 of its record, and the item's byte at -7 becomes 1. A gibibyte
    // is refused, and both places stay 0.
    at<uint32_t>(tooSmall, -12) = 5000;
    at<uint32_t>(absurd, -12) = 1u << 30;
    EXPECT_EQ(getItem(), nullptr);
    // A single getItem returns both items to the driver and goes on waiting until the queue is
    // empty.
    EXPECT_EQ(driver->takeCodes(), (Codes{HandOver, Wait, GiveBack, Wait, GiveBack, Wait}));
    EXPECT_EQ(std::pair(tooSmall[-7], at<uint32_t>(driver->record(0), 0x24)), std::pair(uint8_t{1}, 6000u + 0x4000));
    EXPECT_EQ(std::pair(absurd[-7], at<uint32_t>(driver->record(1), 0x24)), std::pair(uint8_t{0}, 0u));

    SFilterStreamEvent heard{};
    const auto note = [](uint64_t, const SFilterStreamEvent* event, void* user) {
        *static_cast<SFilterStreamEvent*>(user) = *event;
    };
    ASSERT_TRUE(setStreamEventCallback(handle, note, &heard));
    at<uint64_t>(driver->addItem(1, 3), 24) = 77;
    EXPECT_EQ(getItem(), nullptr);
    // Unlike a buffer that is too small, an item that becomes an event ends the call: there is no
    // second Wait.
    EXPECT_EQ(driver->takeCodes(), (Codes{Wait, GiveBack}));
    EXPECT_EQ(std::tuple(heard.event, heard.channel, heard.blockId), std::tuple(3u, 3u, 77u));
}

TEST_F(FilterClient, ABufferGrowsOnlyWithinTheMemoryThatTheRingsOfTheProcessLeave)
{
    ASSERT_TRUE(setFilterInfo(handle, &info));
    constexpr uint32_t missing = 2 << 20;
    const auto tooSmall = [&] {
        uint8_t* item = driver->addItem(0, 5);
        at<uint32_t>(item, -12) = missing;
        EXPECT_EQ(getItem(), nullptr);
        return std::pair(item[-7], at<uint32_t>(driver->record(0), 0x24));
    };
    // Other rings hold all of the machine's memory but a mebibyte; a claim is only counted.
    std::optional<CRingMemory> others = CRingMemory::claim(1, machineMemory() - CRingMemory::held() - (1 << 20));
    ASSERT_TRUE(others);
    EXPECT_EQ(tooSmall(), std::pair(uint8_t{0}, 0u)) << "no growth beyond the memory";
    others.reset();
    // The same buffer may grow once the memory is free, so an earlier refusal is not final.
    EXPECT_EQ(tooSmall(), std::pair(uint8_t{1}, 1000 + 0x4000 + missing));
}

TEST_F(FilterClient, ClearingACallbackWaitsForItAndTheLastOneEndsTheThread)
{
    struct Gate {
        std::promise<SFilterStreamEvent> entered;
        std::promise<void> open;
    } gate;
    const auto block = [](uint64_t, const SFilterStreamEvent* event, void* user) {
        static_cast<Gate*>(user)->entered.set_value(*event);
        static_cast<Gate*>(user)->open.get_future().wait();
    };
    ASSERT_TRUE(setStreamEventCallback(handle, block, &gate) && setStreamEventCallback(handle, block, &gate));
    // The first notification is for another handle and the second of another kind. Were either
    // delivered, the promise would hold event 3 and not the 4 expected below.
    driver->notify(0, handle + 1, 3);
    driver->notify(2, handle, 3);
    driver->notify(0, handle, 4);
    const SFilterStreamEvent heard = gate.entered.get_future().get();
    EXPECT_EQ(std::tuple(heard.event, heard.channel, heard.blockId, heard.timeStamp, heard.detail),
              std::tuple(4u, 2u, 77u, 88u, 0x8001u));

    // Another user keeps the thread, so that the wait is for the callback itself.
    std::atomic<bool> unbound = false;
    // Runs on the notification thread itself, so unbindFilter must not wait there for the callback
    // that is calling it.
    const auto unbind = [](uint64_t self, int32_t, void* user) {
        *static_cast<std::atomic<bool>*>(user) = unbindFilter(self);
    };
    ASSERT_TRUE(setNetworkEventCallback(handle, unbind, &unbound));
    auto clearing = std::async(std::launch::async, [&] { return setStreamEventCallback(handle, nullptr, nullptr); });
    // The callback still stands at the gate, so the call that clears it may not return yet.
    EXPECT_EQ(clearing.wait_for(100ms), std::future_status::timeout);
    gate.open.set_value();
    EXPECT_TRUE(clearing.get());
    EXPECT_TRUE(hasNotificationThread());

    // Kind 1 reaches the network callback, which unbinds the last user and so lets the thread end.
    driver->notify(1, handle, 0);
    EXPECT_TRUE(eventually([&] { return unbound && !hasNotificationThread(); }));

    // A thread that has ended itself has a successor like any other.
    unbound = false;
    ASSERT_TRUE(bindFilter(mac, 5000, &handle) && setNetworkEventCallback(handle, unbind, &unbound));
    EXPECT_TRUE(eventually(hasNotificationThread));
}

} // namespace
