/*
 * Checks when a feature's value comes from the cache and when from the port. The port logs reads
 * and writes, and its memory can be changed behind the map's back, which tells a stale value from
 * a fresh one. Writes, failed writes, polling and reconnecting drop cached values along the links
 * from a node to those that depend on it, and callbacks report the changes. The last tests use
 * several threads, first on one map, then with a map for each thread.
 */
#include "Fixture.h"

#include <thread>

using namespace GenApi;

namespace {

using Cache = NodeMapTest;

TEST_F(Cache, EachModeReadsThePortOnlyWhenItMust)
{
    // Each case makes two reads, a write and two more reads. WriteThrough serves the last two from
    // the written value, WriteAround drops it and reads once more, and NoCache goes to the port
    // all five times.
    const std::tuple<std::string, ECachingMode, Log> cases[] = {
        {"", WriteThrough, {"R 0 4", "W 0 00000001"}},
        {"Cachable=WriteAround", WriteAround, {"R 0 4", "W 0 00000001", "R 0 4"}},
        {"Cachable=NoCache", NoCache, {"R 0 4", "R 0 4", "W 0 00000001", "R 0 4", "R 0 4"}},
    };
    for (const auto& [cachable, mode, log] : cases) {
        load(node("Integer", "X", "pValue=R") + reg("IntReg", "R", "Address=0 " + cachable));
        IInteger& x = integer("X");
        EXPECT_EQ(x.GetValue() + x.GetValue(), 0);
        x.SetValue(1);
        EXPECT_EQ(x.GetValue() + x.GetValue(), 2);
        EXPECT_EQ(port.takeLog(), log);
        EXPECT_EQ(get("X").GetCachingMode(), mode);
        // The port's memory outlasts the map, and the next case expects to read 0 first.
        port.poke(0, "00000000");
    }
}

TEST_F(Cache, IgnoringItOrBindingAgainReachesThePortThroughAnyChain)
{
    load(node("Integer", "X", "pValue=F") + node("Converter", "F", "pValue=K FormulaTo=FROM FormulaFrom=TO") +
         node("IntSwissKnife", "K", "Formula=V", named("pVariable", "V", "E")) + node("Enumeration", "E", "pValue=R") +
         reg("IntReg", "R", "Address=0 Length=1"));
    EXPECT_EQ(integer("X").GetValue(), 0);
    port.poke(0, "05");
    EXPECT_EQ(integer("X").GetValue(), 0);
    // The second argument bypasses the cache, through all the nodes above the register. The value
    // read is kept, which is why 5 is still seen after the next poke.
    EXPECT_EQ(integer("X").GetValue(false, true), 5);
    port.poke(0, "06");
    EXPECT_EQ(integer("X").GetValue(), 5);
    map._Connect(&port);
    EXPECT_EQ(integer("X").GetValue(), 6);
}

TEST_F(Cache, AWriteRefreshesAndReportsAllThatDependsOnItAndNothingElse)
{
    // Selector reaches its dependants by different links: pSelected, pInvalidator directly and in
    // a row, an invalidator on its register, the address of Moved (0x4F + 1 = 0x50), and the byte
    // at 3 that Alias shares with the register. Neighbour starts right after that register, at 4.
    load(node("Integer", "Selector", "pValue=SelectorReg pSelected=Selected") +
         reg("IntReg", "SelectorReg", "Address=0") + node("Integer", "Selected", "pValue=SelectedReg") +
         reg("IntReg", "SelectedReg", "Address=0x10") + reg("IntReg", "Direct", "Address=0x20 pInvalidator=Selector") +
         reg("IntReg", "Indirect", "Address=0x30 pInvalidator=Direct") +
         node("Integer", "Above", "pValue=Below pInvalidator=SelectorReg") + reg("IntReg", "Below", "Address=0x40") +
         reg("IntReg", "Moved", "Address=0x4F pAddress=Selector") + reg("IntReg", "Alias", "Address=3 Length=1") +
         reg("IntReg", "Neighbour", "Address=4") + node("Integer", "Locked", "Value=0 pIsLocked=Selector"));
    const Log dependants = {"Above", "Alias", "Direct", "Indirect", "Moved", "Selected", "Selector"};
    // Fills the caches, so that the ones poked below show up only where the write to Selector
    // drops a value.
    for (const std::string& name : dependants)
        ASSERT_EQ(integer(name).GetValue(), 0);
    integer("Neighbour").GetValue();
    for (const int address : {0x4, 0x10, 0x20, 0x30, 0x40, 0x50})
        port.poke(address, "00000001");
    watch(dependants);
    watch({"Neighbour"});
    EAccessMode seenInCallback = NI;
    get("Locked").RegisterCallback([&](INode* locked) { seenInCallback = locked->GetAccessMode(); });

    integer("Selector").SetValue(1);

    EXPECT_EQ(takeChanges(), dependants);
    // Inside the callback the lock must already follow the new value 1.
    EXPECT_EQ(seenInCallback, RO);
    for (const std::string& name : dependants)
        EXPECT_EQ(integer(name).GetValue(), 1) << name;
    // The port holds 1 here, so 0 shows that the cached value survived.
    EXPECT_EQ(integer("Neighbour").GetValue(), 0);
}

TEST_F(Cache, AWriteThatFailsLeavesNothingStaleAndReportsNoChange)
{
    load(reg("IntReg", "X", "Address=0") + reg("IntReg", "Alias", "Address=0"));
    integer("X").GetValue();
    integer("Alias").GetValue();
    watch({"X", "Alias"});
    port.losesAnswers = true;
    EXPECT_FAULT(integer("X").SetValue(7), "no answer");
    // The write took effect although it failed, so both values must be read again from the port.
    EXPECT_EQ(integer("X").GetValue(), 7);
    EXPECT_EQ(integer("Alias").GetValue(), 7);
    map._Poll(0);
    EXPECT_EQ(takeChanges(), Log{});
}

TEST_F(Cache, PollingExpiresANodeEachTimeItsPeriodHasPassed)
{
    load(node("Integer", "X", "pValue=R") + node("Integer", "Block", "Value=0") +
         reg("IntReg", "R", "Address=0 Length=1 PollingTime=1000 pBlockPolling=Block"));
    watch({"X"});
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(integer("X").GetValue(), round);
        port.poke(0, round == 0 ? "01" : "02");
        // Half of the 1000 has passed and the old value stays; the second half expires it.
        map._Poll(500);
        EXPECT_EQ(integer("X").GetValue(), round);
        map._Poll(500);
        EXPECT_EQ(takeChanges(), Log{"X"});
    }
    integer("Block").SetValue(1);
    map._Poll(5000);
    EXPECT_EQ(takeChanges(), Log{});
}

TEST_F(Cache, ACallbackMayWriteFeaturesAndDeregisterCallbacks)
{
    load(node("Integer", "X", "Value=0") + node("Integer", "Y", "Value=0"));
    watch({"Y"});
    CallbackHandleType first = 0;
    CallbackHandleType second = 0;
    first = get("X").RegisterCallback([&](INode* x) {
        EXPECT_TRUE(x->DeregisterCallback(first));
        // The second callback must not run even in the round that is already under way.
        EXPECT_TRUE(x->DeregisterCallback(second));
        integer("Y").SetValue(1);
    });
    second = get("X").RegisterCallback([](INode*) { ADD_FAILURE() << "called after its deregistration"; });
    integer("X").SetValue(1);
    // By now X has no callbacks left, so Y is written and reported once.
    integer("X").SetValue(2);
    EXPECT_EQ(takeChanges(), Log{"Y"});
}

TEST_F(Cache, ThreadsThatWriteBitsOfOneRegisterLoseNoUpdate)
{
    // Each write changes half of the same four bytes, so it has to read, merge and write without
    // the other thread coming between.
    load(reg("MaskedIntReg", "A", "Address=0 LSB=15 MSB=0") + reg("MaskedIntReg", "B", "Address=0 LSB=31 MSB=16"));
    const auto count = [&](const char* name) {
        for (int i = 0; i < 2000; ++i) {
            const auto handle = get(name).RegisterCallback([](INode*) {});
            integer(name).SetValue(integer(name).GetValue() + 1);
            get(name).DeregisterCallback(handle);
        }
    };
    std::thread other(count, "A");
    count("B");
    other.join();
    EXPECT_EQ(integer("A").GetValue(false, true), 2000);
    EXPECT_EQ(integer("B").GetValue(false, true), 2000);
}

TEST(Maps, FourOnTheirOwnThreadsShareNothing)
{
    const std::string xml =
        description(node("Integer", "Gain", "pValue=Scaled Min=0 Max=4000") +
                    node("IntConverter", "Scaled", "pValue=Raw FormulaTo=FROM/4 FormulaFrom=TO*4") +
                    reg("IntReg", "Raw", "Address=0 pInvalidator=Mode") +
                    node("IntSwissKnife", "Limit", "Formula=(M=1)?G:-G",
                         named("pVariable", "M", "Mode") + named("pVariable", "G", "Gain")) +
                    node("Enumeration", "Mode", "Value=0 pSelected=Gain",
                         node("EnumEntry", "Off", "Value=0") + node("EnumEntry", "On", "Value=1")) +
                    reg("IntReg", "Polled", "Address=8 PollingTime=10") + node("Port", "Chunk", "ChunkID=A5") +
                    reg("IntReg", "Stamp", "Address=0 pPort=Chunk"));

    struct Outcome {
        int64_t limit = 0;
        int64_t stamp = 0;
        int changes = 0;
    };
    const auto drive = [&](uint8_t seed, Outcome& outcome) {
        MemoryPort port;
        CNodeMapRef map;
        map._LoadXMLFromString(xml);
        map._Connect(&port);
        auto& gain = dynamic_cast<IInteger&>(*map._GetNode("Gain"));
        auto& mode = dynamic_cast<IEnumeration&>(*map._GetNode("Mode"));
        map._GetNode("Limit")->RegisterCallback([&](INode*) { ++outcome.changes; });
        // Four bytes of data holding the seed, followed by the ID A5 and the length 4.
        const uint8_t chunk[] = {0, 0, 0, seed, 0, 0, 0, 0xA5, 0, 0, 0, 4};
        for (int i = 0; i < 500; ++i) {
            // Multiples of 4 survive the division by 4 in Scaled; the highest is (4 + 99) * 4 =
            // 412, well below Max.
            gain.SetValue(4 * (seed + i % 100));
            mode.SetIntValue(i % 2);
            map._Poll(10);
            CChunkAdapterGEV(map).AttachBuffer(chunk, sizeof chunk);
        }
        outcome.limit = dynamic_cast<IInteger&>(*map._GetNode("Limit")).GetValue();
        outcome.stamp = dynamic_cast<IInteger&>(*map._GetNode("Stamp")).GetValue();
    };

    Outcome outcomes[4];
    std::vector<std::thread> threads;
    for (uint8_t seed = 1; seed <= 4; ++seed)
        threads.emplace_back(drive, seed, std::ref(outcomes[seed - 1]));
    for (std::thread& thread : threads)
        thread.join();
    // The last round wrote (seed + 99) * 4 with the mode On, and every write reported Limit as changed.
    for (int seed = 1; seed <= 4; ++seed) {
        const Outcome& outcome = outcomes[seed - 1];
        EXPECT_EQ(std::tuple(outcome.limit, outcome.stamp), std::tuple((seed + 99) * 4, seed)) << seed;
        // There are 500 rounds with two writes each.
        EXPECT_GE(outcome.changes, 1000) << seed;
    }
}

} // namespace
