/*
 * Checks how values travel between features and the port: the bytes written, the values read back,
 * and the limits, access modes and errors on the way. Most tests load a few nodes, act on "X", and
 * compare the port's log, in which addresses and data are hexadecimal. The log shows refused
 * writes and cached reads by the entries that are absent. takeLog() empties it, so each comparison
 * covers the accesses since the previous one.
 */
#include "Fixture.h"

using namespace GenApi;

namespace {

using Values = NodeMapTest;

// Four big-endian bytes at address 16, which the log shows as 10.
const std::string Raw = reg("IntReg", "Raw", "Address=0x10");

// FormulaTo turns the value of X, FROM, into the one for pValue, and FormulaFrom turns that one,
// TO, back. With "FROM/4" and "TO*4", writing 40 sends 10.
std::string converter(const std::string& kind, const std::string& properties, const std::string& to,
                      const std::string& from)
{
    return node(kind, "X", properties + " FormulaTo=" + to + " FormulaFrom=" + from);
}

TEST_F(Values, IntegersReachThePortAsTheseBytesAndReadBack)
{
    // Indexed addresses below use I = 2: an Offset of 0x20 gives 0x10 + 2*0x20 = 0x50, the Stride
    // gives 0x10 + 2*0x100 = 0x210, and without an offset the step is the register's length, 0x10
    // + 2*4 = 0x18.
    const std::string index = node("Integer", "I", "Value=2") + node("Integer", "Stride", "Value=0x100");
    // In big-endian registers bit 0 is the most significant, so clearing it turns A5 into 25. The
    // field from MSB 20 to LSB 27 lies 4 bits above the bottom: 0x3C0 replaces the 0x5A0 in
    // A5A5A5A5 and gives A5A5A3C5. In little-endian registers bit 0 is the least significant, and
    // the same number goes out in reverse as C5A3A5A5. The last row defines "Device" itself, and
    // its SwapEndianess applies although description() adds another port of that name.
    const struct {
        std::string nodes;
        int64_t value;
        std::string write;
    } cases[] = {
        {reg("IntReg", "X", "Address=16"), 0x01020304, "W 10 01020304"},
        {reg("IntReg", "X", "Address=16 Endianess=LittleEndian Length=3"), 0x010203, "W 10 030201"},
        {reg("IntReg", "X", "Address=16 Sign=Signed Length=2"), -2, "W 10 FFFE"},
        {reg("IntReg", "X", "Address=16 Sign=Signed Length=8"), INT64_MIN, "W 10 8000000000000000"},
        {reg("MaskedIntReg", "X", "Address=16 Bit=0"), 0, "W 10 25A5A5A5"},
        {reg("MaskedIntReg", "X", "Address=16 LSB=27 MSB=20"), 0x3C, "W 10 A5A5A3C5"},
        {reg("MaskedIntReg", "X", "Address=16 LSB=4 MSB=11 Endianess=LittleEndian"), 0x3C, "W 10 C5A3A5A5"},
        {reg("MaskedIntReg", "X", "Address=16 LSB=31 MSB=28 Sign=Signed"), -8, "W 10 A5A5A5A8"},
        {reg("IntReg", "X", "Address=0x1000 Address=-0x10 pAddress=Stride pLength=I") + index, 1, "W 10F0 0001"},
        {reg("IntReg", "X", "Address=16", "<pIndex Offset='0x20'>I</pIndex>") + index, 1, "W 50 00000001"},
        {reg("IntReg", "X", "Address=16", "<pIndex pOffset='Stride'>I</pIndex>") + index, 1, "W 210 00000001"},
        {reg("IntReg", "X", "Address=16 pIndex=I") + index, 1, "W 18 00000001"},
        {reg("IntReg", "X", "Address=1", node("IntSwissKnife", "A", "Formula=V*8", named("pVariable", "V", "I"))) +
             index,
         1, "W 11 00000001"},
        {converter("IntConverter", "pValue=Raw", "FROM/4", "TO*4") + Raw, 40, "W 10 0000000A"},
        {node("Integer", "X", "pValue=F") + reg("FloatReg", "F", "Address=16"), 2, "W 10 40000000"},
        {node("Integer", "X", "pValue=B") + node("Boolean", "B", "pValue=Raw OnValue=7") + Raw, 1, "W 10 00000007"},
        {node("Integer", "X", "pValue=E") + node("Enumeration", "E", "pValue=Raw", node("EnumEntry", "A", "Value=9")) +
             Raw,
         9, "W 10 00000009"},
        {reg("IntReg", "X", "Address=16") + node("Port", "Device", "SwapEndianess=Yes"), 0x0102, "W 10 02010000"},
    };
    for (const auto& [nodes, value, write] : cases) {
        SCOPED_TRACE(nodes);
        // The port outlives each round, so the bytes are set again. The pattern makes bits visible
        // that a masked write should have kept.
        port.poke(0x10, "A5A5A5A5");
        load(nodes);
        integer("X").SetValue(value);
        // A masked write may read the register first, so only the last entry is compared.
        EXPECT_EQ(port.takeLog().back(), write);
        // The second argument bypasses the cache, so the value has to come from the bytes in the
        // memory.
        EXPECT_EQ(integer("X").GetValue(true, true), value);
    }
}

TEST_F(Values, FloatsReachThePortAsTheseBytes)
{
    // Allowed values are 5, 15, 25 and so on to 95, as 105 would exceed the maximum. 19.9
    // therefore becomes 15, 20.1 becomes 25, and 100 becomes 95.
    const std::string stepped = node("Integer", "Stepped", "pValue=Raw Min=5 Max=100 Inc=10") + Raw;
    // The entry with the nearest NumericValue is chosen: 7 is closer to 8 than to 0.5, so 2 is
    // written.
    const std::string gains =
        node("Enumeration", "E", "pValue=Raw",
             node("EnumEntry", "A", "Value=1 NumericValue=0.5") + node("EnumEntry", "B", "Value=2 NumericValue=8"));
    const struct {
        std::string nodes;
        double value;
        std::string write;
        double readBack;
    } cases[] = {
        {reg("FloatReg", "X", "Address=16"), -1.5, "W 10 BFC00000", -1.5},
        {reg("FloatReg", "X", "Address=16 Length=8 Endianess=LittleEndian"), 1, "W 10 000000000000F03F", 1},
        {converter("Converter", "pValue=Raw", "FROM*4", "TO/4") + Raw, 2.4, "W 10 0000000A", 2.5},
        {node("Float", "X", "pValue=Stepped") + stepped, 19.9, "W 10 0000000F", 15},
        {node("Float", "X", "pValue=Stepped") + stepped, 20.1, "W 10 00000019", 25},
        {node("Float", "X", "pValue=Stepped") + stepped, 100, "W 10 0000005F", 95},
        {node("Float", "X", "pValue=E") + gains + Raw, 7, "W 10 00000002", 8},
    };
    for (const auto& [nodes, value, write, readBack] : cases) {
        SCOPED_TRACE(nodes);
        load(nodes);
        real("X").SetValue(value);
        EXPECT_EQ(port.takeLog().back(), write);
        EXPECT_EQ(real("X").GetValue(), readBack);
    }
}

TEST_F(Values, BooleansUseTheirOnAndOffValues)
{
    // With OnValue=0 the untouched memory already means true, which would fail if nonzero were
    // simply taken as on.
    load(node("Boolean", "X", "pValue=Raw OnValue=0 OffValue=0xFF") + node("Boolean", "Own", "Value=true") + Raw);
    EXPECT_TRUE(get<IBoolean>("X").GetValue());
    get<IBoolean>("X").SetValue(false);
    EXPECT_EQ(port.takeLog().back(), "W 10 000000FF");
    EXPECT_FALSE(get<IBoolean>("X").GetValue());
    // 3 is neither 0 nor 0xFF, and is reported instead of being taken for one of them.
    integer("Raw").SetValue(3);
    EXPECT_FAULT(get<IBoolean>("X").GetValue(), "neither");
    EXPECT_TRUE(get<IBoolean>("Own").GetValue());
}

TEST_F(Values, StringsArePaddedAndMayFillTheirRegister)
{
    load(node("String", "X", "pValue=R") + reg("StringReg", "R", "Address=16") + node("String", "Own", "Value=abc"));
    IString& text = get<IString>("X");
    // Five letters in a 4-byte register: the text fills it without a terminating zero and must not
    // run on into the fifth byte.
    port.poke(0x10, "5A5A5A5A5A");
    EXPECT_EQ(text.GetValue(), "ZZZZ");
    EXPECT_EQ(text.GetMaxLength(), 4);
    text.SetValue("ab");
    EXPECT_EQ(text.GetValue(), "ab");
    EXPECT_THROW(text.SetValue("abcde"), OutOfRangeException);
    // One read and one write in all: "ab" comes back from the cache, and the text that is too long
    // never reaches the port.
    EXPECT_EQ(port.takeLog(), (Log{"R 10 4", "W 10 61620000"}));
    EXPECT_EQ(get<IString>("Own").GetValue(), "abc");
}

TEST_F(Values, RegistersTransferUpToTheirLength)
{
    load(reg("Register", "X", "Address=16 Length=3"));
    IRegister& bytes = get<IRegister>("X");
    std::vector<uint8_t> buffer = fromHex("01020304");
    EXPECT_THROW(bytes.Set(buffer.data(), 4), OutOfRangeException);
    EXPECT_THROW(bytes.Get(buffer.data(), -1), OutOfRangeException);
    bytes.Set(buffer.data(), 2);
    bytes.Get(buffer.data(), 3);
    // Three bytes were read, the third of them still 0 in the memory. The fourth keeps its 04, as
    // nothing beyond the requested length may be touched.
    EXPECT_EQ(buffer, fromHex("01020004"));
    EXPECT_EQ(port.takeLog(), (Log{"W 10 0102", "R 10 3"}));
}

TEST_F(Values, StructEntriesOverrideTheirRegisterAndKeepEachOthersBits)
{
    // The entries share one register. High is its first byte and Low its last, and what an entry
    // does not state, such as Low's sign and visibility, comes from the StructReg.
    load(reg("StructReg", "", "Address=16 Visibility=Guru Sign=Signed",
             node("StructEntry", "High", "LSB=7 MSB=0 Sign=Unsigned Visibility=Expert") +
                 node("StructEntry", "Low", "LSB=31 MSB=24") + node("StructEntry", "Flag", "Bit=8 AccessMode=RO")));
    EXPECT_EQ(integer("Low").GetValue(), 0);
    integer("High").SetValue(0xFE);
    integer("Low").SetValue(-1);
    // Low writes -1 as FF and has to keep the FE that High wrote before.
    EXPECT_EQ(port.takeLog().back(), "W 10 FE0000FF");
    EXPECT_EQ(accessOf("Flag"), RO);
    EXPECT_EQ(get("High").GetVisibility(), Expert);
    EXPECT_EQ(get("Low").GetVisibility(), Guru);
}

TEST_F(Values, BitFieldsOfAWriteOnlyRegisterAreNeverRead)
{
    load(reg("MaskedIntReg", "A", "Address=16 Bit=31 AccessMode=WO") +
         reg("MaskedIntReg", "B", "Address=16 Bit=30 AccessMode=WO"));
    integer("A").SetValue(1);
    integer("B").SetValue(1);
    // Bit 31 has the value 1 and bit 30 the value 2. The second write sends 3, so A's bit has to
    // be remembered from the first write, as the register cannot be read, and across two separate
    // nodes.
    EXPECT_EQ(port.takeLog(), (Log{"W 10 00000001", "W 10 00000003"}));
}

TEST_F(Values, AnIndexChoosesTheValueAndCopiesFollowIt)
{
    load(node("Integer", "I", "Value=0") + Raw + reg("IntReg", "Copy", "Address=0x20 Length=1") +
         node("Integer", "X", "pIndex=I ValueDefault=-7",
              "<ValueIndexed Index='1'>11</ValueIndexed><pValueIndexed Index='0x2'>Both</pValueIndexed>") +
         node("Integer", "Both", "pValueCopy=Copy pValue=Raw"));
    EXPECT_EQ(integer("X").GetValue(), -7);
    integer("I").SetValue(1);
    EXPECT_EQ(integer("X").GetValue(), 11);
    integer("I").SetValue(2);
    EXPECT_EQ(integer("X").GetMax(), 0xFFFFFFFF);
    // 256 fits into Raw but not into the one byte of Copy. The log below has no trace of it, so
    // every target is checked before the first is written.
    EXPECT_THROW(integer("X").SetValue(256), OutOfRangeException);
    integer("X").SetValue(5);
    // The main value goes out before its copy, although pValueCopy comes first in the description.
    EXPECT_EQ(port.takeLog(), (Log{"W 10 00000005", "W 20 05"}));
}

TEST_F(Values, RefusedWritesDoNotReachThePort)
{
    // X accepts 10, 14, 18 and so on to 50. Wider allows 99 itself but writes through X, so the
    // tighter limit of 50 holds. Entry B exists but is not available.
    load(Raw + node("Integer", "No", "Value=0") + node("Integer", "Top", "Value=50") +
         node("Integer", "X", "pValue=Raw Min=10 pMax=Top Inc=4") + node("Integer", "Wider", "pValue=X Max=99") +
         node("Integer", "Fixed", "pValue=Raw ImposedAccessMode=RO") + node("Float", "F", "pValue=Raw Max=1.5") +
         node("Enumeration", "E", "pValue=Raw",
              node("EnumEntry", "A", "Value=1") + node("EnumEntry", "B", "Value=2 pIsAvailable=No")));
    EXPECT_FAULT(integer("X").SetValue(6), "minimum 10");
    EXPECT_FAULT(integer("X").SetValue(54), "maximum 50");
    EXPECT_FAULT(integer("X").SetValue(12), "increment 4");
    EXPECT_FAULT(integer("Wider").SetValue(54), "maximum 50");
    EXPECT_FAULT(integer("Raw").SetValue(int64_t{1} << 32), "maximum");
    EXPECT_FAULT(integer("Fixed").SetValue(1), "not writable");
    EXPECT_FAULT(real("F").SetValue(1.6), "maximum 1.5");
    EXPECT_FAULT(real("F").SetValue(std::numeric_limits<double>::quiet_NaN()), "not a number");
    EXPECT_FAULT(get<IEnumeration>("E").SetIntValue(2), "available entry");
    EXPECT_FAULT(get<IEnumeration>("E").SetIntValue(3), "available entry");
    // Not even a read takes place: all the refusals are decided from what the map already knows.
    EXPECT_EQ(port.takeLog(), Log{});

    // The maximum itself is allowed, as 10 + 10*4 = 50.
    integer("X").SetValue(50);
    get<IEnumeration>("E").SetIntValue(1);
    EXPECT_EQ(port.takeLog(), (Log{"W 10 00000032", "W 10 00000001"}));
}

TEST_F(Values, BoundsFollowFromWidthsAndConverters)
{
    const std::string targets = node("Integer", "T", "Value=1 Min=0 Max=10") + node("Integer", "Any", "Value=1") +
                                node("Integer", "Fine", "Value=1 Min=1 Max=2500");
    // Real bounds of 0.2 and 9.8 are rounded inward to 1 and 9. For 1000/TO the bound T = 10 gives
    // 100, while T = 0 leaves the maximum open. With Fine, 1/1000 is 0, but 0 converts back to 0,
    // below Fine's minimum of 1, so the bound moves on to 1. A varying slope says nothing about
    // the ends, hence the full range, and TO*4 on unlimited values stops at the ends of the 64-bit
    // range.
    const struct {
        std::string nodes;
        int64_t min;
        int64_t max;
    } cases[] = {
        {reg("IntReg", "X", "Address=0 Length=2"), 0, 65535},
        {reg("IntReg", "X", "Address=0 Length=8"), 0, INT64_MAX},
        {reg("MaskedIntReg", "X", "Address=0 LSB=3 MSB=0 Sign=Signed"), -8, 7},
        {node("Integer", "X", "Value=0 Min=-0x10 Max=0xFFFFFFFFFFFFFFFF"), -16, INT64_MAX},
        {node("Integer", "X", "pValue=F") + node("Float", "F", "Value=1 Min=0.2 Max=9.8"), 1, 9},
        {converter("IntConverter", "pValue=T Slope=Increasing", "FROM/2", "TO*2"), 0, 20},
        {converter("IntConverter", "pValue=T Slope=Decreasing", "5-FROM", "5-TO"), -5, 5},
        {converter("IntConverter", "pValue=T", "5-FROM", "5-TO"), -5, 5},
        {converter("IntConverter", "pValue=T Slope=Varying", "FROM^3", "TO^3"), INT64_MIN, INT64_MAX},
        {converter("IntConverter", "pValue=T Slope=Automatic", "1000/FROM", "1000/TO"), 100, INT64_MAX},
        {converter("IntConverter", "pValue=Fine", "FROM*1000", "TO/1000"), 1, 2},
        {converter("IntConverter", "pValue=Fine", "-FROM*1000", "-TO/1000"), -2, -1},
        {converter("IntConverter", "pValue=Any Slope=Increasing", "FROM/4", "TO*4"), INT64_MIN, INT64_MAX},
    };
    for (const auto& [nodes, min, max] : cases) {
        SCOPED_TRACE(nodes);
        load(nodes + targets);
        EXPECT_EQ(integer("X").GetMin(), min);
        EXPECT_EQ(integer("X").GetMax(), max);
    }
}

TEST_F(Values, AConvertersOwnMaximumIsAcceptedDespiteRounding)
{
    load(converter("Converter", "pValue=F", "FROM/3", "TO*3") + node("Float", "F", "Value=0 Min=0 Max=0.1"));
    // 0.1*3/3 is 0.10000000000000002 in double precision, slightly above F's maximum. The write
    // must be accepted all the same and end at exactly 0.1.
    real("X").SetValue(real("X").GetMax());
    EXPECT_EQ(real("F").GetValue(), 0.1);
}

TEST_F(Values, AccessModesGatherConditionsChainsAndThePort)
{
    // "Yes" is 2, so any nonzero number counts as true. "Loose" belongs to a port that is never
    // connected and cannot be read.
    const std::string flags = node("Integer", "Yes", "Value=2") + node("Boolean", "No", "Value=false") + Raw +
                              reg("IntReg", "Loose", "Address=0 pPort=Other") + node("Port", "Other", "");
    // NI takes precedence over NA. A lock removes writing, so RW becomes RO and WO becomes NA. A
    // condition that cannot be evaluated counts against the node: with Loose it is not available,
    // and with itself as the lock it is locked.
    const std::pair<std::string, EAccessMode> cases[] = {
        {"pValue=Raw pIsImplemented=Yes pIsAvailable=Yes pIsLocked=No", RW},
        {"pValue=Raw pIsImplemented=No pIsAvailable=No", NI},
        {"pValue=Raw pIsAvailable=No", NA},
        {"pValue=Raw pIsAvailable=Loose", NA},
        {"pValue=Raw pIsLocked=Yes", RO},
        {"pValue=Raw pIsLocked=Yes ImposedAccessMode=WO", NA},
        {"pValue=Raw ImposedAccessMode=WO", WO},
        {"pValue=Loose", NA},
        {"Value=1 pIsLocked=X", RO},
    };
    for (const auto& [properties, mode] : cases) {
        load(node("Integer", "X", properties) + node("Float", "Above", "pValue=X") + flags);
        EXPECT_EQ(accessOf("X"), mode) << properties;
        // "Above" has no conditions of its own and takes over the mode of X through pValue.
        EXPECT_EQ(accessOf("Above"), mode) << properties;
    }

    // Changed without a reload, so the mode has to follow the port's current state.
    port.accessMode = RO;
    EXPECT_EQ(accessOf("Raw"), RO);
    EXPECT_THROW(integer("Loose").GetValue(), AccessException);
    // The name has to be that of a port node. A null port is accepted and disconnects, after which
    // Raw is not available.
    EXPECT_FALSE(map._Connect(&port, "Raw"));
    EXPECT_FALSE(map._Connect(&port, "Absent"));
    EXPECT_TRUE(map._Connect(nullptr));
    EXPECT_EQ(accessOf("Raw"), NA);
}

TEST_F(Values, AnErrorThatTheDeviceShowsFailsTheWriteOrTheCommand)
{
    // Error reads its code from the byte at 0x30. Code 2 has the entry "Flash" with a tooltip, and
    // 7 has no entry, so the fault can only give the number.
    load(node("Command", "Save", "pValue=Raw CommandValue=1 pError=Error") + Raw +
         node("Integer", "X", "pValue=Checked") + reg("IntReg", "Checked", "Address=0x20 pError=Error") +
         reg("StringReg", "Text", "Address=0x40 pError=Error") + reg("IntReg", "Code", "Address=0x30 Length=1") +
         node("Enumeration", "Error", "pValue=Code",
              node("EnumEntry", "None", "Value=0") + node("EnumEntry", "Flash", "Value=2 ToolTip=full")));
    ICommand& save = get<ICommand>("Save");
    save.Execute();
    port.poke(0x30, "02");
    // Raw still holds the command value 1, so the command is running and the error is not reported
    // yet. It is once the register is cleared.
    EXPECT_FALSE(save.IsDone());
    port.poke(0x10, "00000000");
    EXPECT_FAULT(save.IsDone(), "Flash: full");
    EXPECT_FAULT(save.Execute(), "Flash: full");

    port.poke(0x30, "07");
    // X has no pError itself. The one of Checked, to which it writes, applies.
    EXPECT_FAULT(integer("X").SetValue(5), "error 7");
    EXPECT_FAULT(get<IString>("Text").SetValue("a"), "error 7");
    // Without verification the error is not looked at, and the write goes through although the
    // code is still 7.
    integer("X").SetValue(6, false);
    EXPECT_EQ(integer("X").GetValue(), 6);
}

TEST_F(Values, ACommandIsDoneWhenTheDeviceClearsIt)
{
    load(node("Command", "Load", "pValue=Via CommandValue=3") + node("Integer", "Via", "pValue=Raw") + Raw +
         reg("IntReg", "Result", "Address=0x20 pInvalidator=Raw") +
         node("Command", "Blind", "pValue=WriteOnly CommandValue=1") +
         reg("IntReg", "WriteOnly", "Address=0x30 AccessMode=WO") + node("Command", "Local", "Value=0 CommandValue=1"));
    ICommand& command = get<ICommand>("Load");
    command.Execute();
    // A write alone. Completion is looked up only when IsDone is called.
    EXPECT_EQ(port.takeLog(), Log{"W 10 00000003"});
    EXPECT_FALSE(command.IsDone());
    // This read puts 0 into the cache for Result, which makes the check after the next IsDone
    // meaningful.
    EXPECT_EQ(integer("Result").GetValue(), 0);

    port.poke(0x10, "00000000");
    port.poke(0x20, "00000009");
    // IsDone reads Raw through Via and finds 0 instead of 3. The change in Raw also has to
    // invalidate Result, otherwise the cached 0 would be returned and not 9.
    EXPECT_TRUE(command.IsDone());
    EXPECT_EQ(integer("Result").GetValue(), 9);

    // Neither can show progress: one register cannot be read back, and the other value lives in
    // the map, where no device clears it. Both count as done at once, so that a caller waiting on
    // IsDone does not wait forever.
    for (const char* name : {"Blind", "Local"}) {
        get<ICommand>(name).Execute();
        EXPECT_TRUE(get<ICommand>(name).IsDone()) << name;
    }
}

} // namespace
