/*
 * Feeds hand-made chunk payloads and event messages to the adapters and reads the results as
 * features. An adapter splits the bytes into parts and matches their IDs with those of ports or
 * nodes; registers behind such a port then read from its part rather than from the device. The
 * buffers are temporary, so later reads depend on what was kept. Sizes that do not add up must
 * raise a fault.
 */
#include "Fixture.h"

using namespace GenApi;

namespace {

class Chunks : public NodeMapTest {
protected:
    void SetUp() override
    {
        // B counts its address from the end of its chunk, so -2 with length 2 means the last two
        // bytes: 0x2222 of 11112222.
        load(node("Port", "PortA", "ChunkID=a5") + node("Port", "PortB", "ChunkID=0000000B CacheChunkData=Yes") +
             node("IntSwissKnife", "A", "Formula=V", named("pVariable", "V", "RegA")) +
             reg("IntReg", "RegA", "Address=4 pPort=PortA") +
             node("Converter", "Scaled", "pValue=Own FormulaTo=FROM/V FormulaFrom=TO*V", named("pVariable", "V", "A")) +
             node("Integer", "Own", "Value=2") + reg("IntReg", "B", "Address=-2 Length=2 pPort=PortB"));
    }

    /// The payload is gone on return.
    static void attach(CChunkAdapter&& adapter, std::string_view hex)
    {
        const std::vector<uint8_t> payload = fromHex(hex);
        adapter.AttachBuffer(payload.data(), std::ssize(payload));
    }
};

TEST_F(Chunks, FeaturesFollowTheLatestPayload)
{
    EXPECT_EQ(get<IChunkPort>("PortA").GetChunkID(), "a5");
    EXPECT_EQ(get<IChunkPort>("Device").GetChunkID(), "");
    EXPECT_EQ(accessOf("A"), NA);
    EXPECT_EQ(accessOf("Scaled"), NA);
    watch({"A", "B"});

    // Each chunk is data followed by its ID and length, so the payload has to be split from its
    // end; the first chunk here has an ID that no port has.
    attach(CChunkAdapterGEV(map),
           "FFFFFFFF 00000001 00000004   00000000 00000007 000000A5 00000008   11112222 0000000B 00000004");
    EXPECT_EQ(takeChanges(), (Log{"A", "B"}));
    EXPECT_EQ(accessOf("A"), RO);
    EXPECT_EQ(integer("A").GetValue(), 7);
    EXPECT_EQ(real("Scaled").GetValue(), 14);
    EXPECT_EQ(integer("B").GetValue(), 0x2222);

    // Here ID and length are little-endian, while the register data stay big-endian.
    attach(CChunkAdapterU3V(map), "00000000 00000008 A5000000 08000000");
    EXPECT_EQ(integer("A").GetValue(), 8);

    attach(CChunkAdapterGEV(map), "FFFFFFFF 00000001 00000004");
    EXPECT_EQ(accessOf("A"), NA);
    // PortB keeps its chunk through CacheChunkData, although this payload has none for it.
    EXPECT_EQ(integer("B").GetValue(), 0x2222);
    EXPECT_EQ(port.takeLog(), Log{});
}

TEST_F(Chunks, ALyingTrailerLeavesNoValueOfAnEarlierFrame)
{
    // Eight bytes claimed where four exist, a length far beyond the payload, and a stray byte
    // before a good chunk.
    for (const char* lie : {"00000000 000000A5 00000008", "000000A5 FFFFFFF8", "00 00000000 000000A5 00000004"}) {
        attach(CChunkAdapterGEV(map), "00000000 00000007 000000A5 00000008");
        EXPECT_FAULT(attach(CChunkAdapterGEV(map), lie), "does not fit");
        EXPECT_EQ(accessOf("A"), NA);
    }
    // The chunk itself fits, but the register starts at 4 in a chunk of 4 bytes, so the fault
    // comes with the read.
    attach(CChunkAdapterGEV(map), "00000000 000000A5 00000004");
    EXPECT_FAULT(integer("A").GetValue(), "outside the data");
}

class Events : public NodeMapTest {
protected:
    void SetUp() override
    {
        load(node("Port", "Start", "EventID=9001") + node("Port", "Data", "EventID=9C40") +
             reg("IntReg", "StartTime", "Address=8 Length=8 pPort=Start") +
             reg("IntReg", "Code", "Address=16 pPort=Data") + node("Integer", "Marked", "Value=0 EventID=9002"));
        watch({"StartTime", "Code", "Marked"});
    }

    void deliver(std::string_view hex)
    {
        const std::vector<uint8_t> records = fromHex(hex);
        CEventAdapterGEV(map).DeliverMessage(records.data(), static_cast<uint32_t>(records.size()));
    }
};

TEST_F(Events, RecordsWithoutSizesAreASeriesOrOneEventWithData)
{
    deliver("0000 9002 0000 0000 0000000000000001   0000 7777 0000 0000 0000000000000002"
            "0000 9001 0000 0000 0000000000000003");
    EXPECT_EQ(takeChanges(), (Log{"Marked", "StartTime"}));
    EXPECT_EQ(integer("StartTime").GetValue(), 3);
    EXPECT_EQ(accessOf("Code"), NA);

    // These 32 bytes could pass for two records, but the second half is the data of 9C40: Code
    // reads its first four bytes, and StartTime keeps 3.
    deliver("0000 9C40 0000 0000 0000000000000004   00009001 00000000 0000000000000005");
    EXPECT_EQ(takeChanges(), Log{"Code"});
    EXPECT_EQ(integer("Code").GetValue(), 0x9001);
    EXPECT_EQ(integer("StartTime").GetValue(), 3);
}

TEST_F(Events, SizedRecordsAreSplitAndChecked)
{
    const std::string start = "0010 9001 0000 0000 0000000000000002";
    for (const char* lie : {"0011 9002 0000 0000 0000000000000000", "0004 9002 0000 0000 0000000000000000", "00"})
        EXPECT_FAULT(deliver(start + lie), "does not fit");
    // The first record was good, so nothing may be delivered before the whole message has been
    // checked.
    EXPECT_EQ(takeChanges(), Log{});

    deliver("0014 9C40 0000 0000 0000000000000001 0000002A" + start);
    EXPECT_EQ(integer("Code").GetValue(), 42);
    EXPECT_EQ(integer("StartTime").GetValue(), 2);
}

} // namespace
