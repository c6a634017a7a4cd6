/*
 * Tests access to a camera's features by name, and raw access to its registers and memory, through
 * the C functions. Values are written and read back through the library and, where a register
 * stands behind them, looked up in the simulated camera. Refusals are checked for their code, for
 * what they leave in the caller's variables and for the absence of writes. Variables often start
 * with a stale value, so that a call which sets nothing is noticed. The last test fixes the order
 * of checks: null pointers first, then the handle.
 */
#include "e2e/IqxFixture.h"

#include "qxsdk/iqx_vi.h"

#include <gmock/gmock.h>

#include <cmath>

namespace {

using IqxFeatures = IqxTest;

// Adds nodes with awkward limits, held as plain values without a register. `NoStep` gets an
// increment of 0 by way of `Zero`. The range of `Wide` is 2^64 - 2 across, more than a signed
// 64-bit number can hold. `Hidden` has its invisible entry as the current one. The 30 names of
// `Many` come to 350 characters, or 381 with a colon around each.
Sim::CameraConfig withOddFeatures()
{
    std::string entries;
    for (int i = 0; i < 30; ++i)
        entries += "<EnumEntry Name='LongSymbol" + std::to_string(i) + "'><Value>" + std::to_string(i) +
                   "</Value></EnumEntry>";
    return {.extraNodes = "<Integer Name='Zero'><Value>0</Value></Integer>"
                          "<Integer Name='NoStep'><Value>0</Value><Min>0</Min><Max>9</Max><pInc>Zero</pInc></Integer>"
                          "<Integer Name='Wide'><Value>0</Value><Min>-9223372036854775807</Min>"
                          "<Max>9223372036854775807</Max><Inc>7</Inc></Integer>"
                          "<Enumeration Name='Hidden'><EnumEntry Name='Seen'><Value>0</Value></EnumEntry>"
                          "<EnumEntry Name='Unseen'><Visibility>Invisible</Visibility><Value>1</Value></EnumEntry>"
                          "<Value>1</Value></Enumeration>"
                          "<Enumeration Name='Many'>" +
                          entries + "<Value>0</Value></Enumeration>"};
}

TEST_F(IqxFeatures, EachTypeReachesTheCameraAndReadsBack)
{
    open();
    int64_t integer = 0;
    double real = 0;
    bool flag = false;
    uint64_t entry = 0;
    IQX_Text text;

    EXPECT_EQ(IQX_SetIntFeatureValue(handle, "Width", 64), IQX_OK);
    EXPECT_EQ(camera().peek(Sim::Reg::Width), 64u);
    // Gives -1 when the call fails, so a value left in `integer` by an earlier call cannot pass
    // for a result.
    const auto intOf = [&](auto get) { return get(handle, "Width", &integer) == IQX_OK ? integer : -1; };
    EXPECT_EQ(intOf(IQX_GetIntFeatureValue), 64);
    EXPECT_EQ(intOf(IQX_GetIntFeatureMin), 8);
    EXPECT_EQ(intOf(IQX_GetIntFeatureMax), camera().peek(Sim::Reg::SensorWidth));
    EXPECT_EQ(intOf(IQX_VI_GetIntFeatureInc), 4);

    EXPECT_EQ(IQX_SetDoubleFeatureValue(handle, "ExposureTime", 1234.5), IQX_OK);
    // Works like `intOf`, with -1 for a failed call.
    const auto doubleOf = [&](auto get) { return get(handle, "ExposureTime", &real) == IQX_OK ? real : -1; };
    EXPECT_EQ(doubleOf(IQX_GetDoubleFeatureValue), 1234.5);
    EXPECT_EQ(doubleOf(IQX_GetDoubleFeatureMin), 10);
    EXPECT_EQ(doubleOf(IQX_GetDoubleFeatureMax), 1e7);

    EXPECT_EQ(IQX_SetBoolFeatureValue(handle, "ChunkModeActive", true), IQX_OK);
    EXPECT_EQ(camera().peek(Sim::Reg::ChunkModeActive), 1u);
    EXPECT_TRUE(IQX_GetBoolFeatureValue(handle, "ChunkModeActive", &flag) == IQX_OK && flag);

    // Sets by symbol and reads the number, then sets by number and reads the symbol, so both
    // directions of the mapping are covered.
    EXPECT_EQ(IQX_SetEnumFeatureSymbol(handle, "PixelFormat", "Mono12"), IQX_OK);
    EXPECT_EQ(IQX_GetEnumFeatureValue(handle, "PixelFormat", &entry), IQX_OK);
    EXPECT_EQ(entry, IQX_PIXEL_MONO12);
    EXPECT_EQ(IQX_SetEnumFeatureValue(handle, "PixelFormat", IQX_PIXEL_MONO16), IQX_OK);
    EXPECT_EQ(IQX_GetEnumFeatureSymbol(handle, "PixelFormat", text), IQX_OK);
    EXPECT_STREQ(text, "Mono16");

    // The second feature is a number in the camera that is set and read as dotted text.
    for (const auto& [name, value] : {std::pair{"DeviceUserID", "line 7"}, {"GevPersistentIPAddress", "10.0.200.1"}}) {
        EXPECT_EQ(IQX_SetStringFeatureValue(handle, name, value), IQX_OK);
        EXPECT_EQ(IQX_GetStringFeatureValue(handle, name, text), IQX_OK);
        EXPECT_STREQ(text, value);
    }
    // The first number of the text goes into the top byte: 10 is 0x0A, and 200 is 0xC8 in the
    // third byte.
    EXPECT_EQ(camera().peek(Sim::Reg::PersistentAddress), 0x0A00C801u);

    EXPECT_EQ(IQX_ExecuteCommandFeature(handle, "AcquisitionStart"), IQX_OK);
    EXPECT_TRUE(camera().isAcquiring());
}

TEST_F(IqxFeatures, ARefusalGivesItsCodeAndWritesNothing)
{
    open(withOddFeatures());
    // Drops what opening the camera wrote, so that the check for no writes sees only the cases
    // below.
    camera().clearLog();
    int64_t integer = 0;
    IQX_Text text = "stale";
    IQX_EnumEntryInfo entry{};
    // Room for one entry, while `TestPattern` has two.
    IQX_EnumEntryList list{sizeof entry, &entry};

    // The calls run in order while the table is built. Width starts at 8 in steps of 4, so 4 is
    // too low and 66 is off by 2. For `Wide`, the distance from the minimum to INT64_MAX is 2^64 -
    // 2, which 7 divides, so that value is accepted and the one below it is refused. The two
    // accepted writes touch no register.
    const std::pair<int, int> cases[] = {
        {IQX_GetEnumFeatureEntrys(handle, "TestPattern", &list), IQX_ERR_BUFFER_TOO_SMALL},
        {IQX_GetIntFeatureValue(handle, "NoSuchFeature", &integer), IQX_ERR_FEATURE_TYPE},
        {IQX_GetIntFeatureMin(handle, "ExposureTime", &integer), IQX_ERR_FEATURE_TYPE},
        {IQX_ExecuteCommandFeature(handle, "Width"), IQX_ERR_FEATURE_TYPE},
        {IQX_SetStringFeatureValue(handle, "Width", "0.0.0.64"), IQX_ERR_FEATURE_TYPE},
        {IQX_SetStringFeatureValue(handle, "GevPersistentIPAddress", "300.1.1.1"), IQX_ERR_PARAM},
        {IQX_SetIntFeatureValue(handle, "SensorWidth", 64), IQX_ERR_ACCESS},
        {IQX_GetIntFeatureValue(handle, "DeviceFanSpeed", &integer), IQX_ERR_ACCESS},
        {IQX_SetEnumFeatureSymbol(handle, "PixelFormat", "Mono9"), IQX_ERR_ACCESS},
        {IQX_SetEnumFeatureValue(handle, "PixelFormat", 7), IQX_ERR_ACCESS},
        {IQX_GetEnumFeatureSymbol(handle, "Hidden", text), IQX_ERR_ACCESS},
        {IQX_SetIntFeatureValue(handle, "Width", 4), IQX_ERR_RANGE},
        {IQX_SetIntFeatureValue(handle, "Width", 66), IQX_ERR_RANGE},
        {IQX_SetIntFeatureValue(handle, "Width", INT64_MAX), IQX_ERR_RANGE},
        {IQX_SetIntFeatureValue(handle, "Wide", INT64_MAX - 1), IQX_ERR_RANGE},
        {IQX_SetDoubleFeatureValue(handle, "ExposureTime", 9.9), IQX_ERR_RANGE},
        {IQX_SetDoubleFeatureValue(handle, "ExposureTime", NAN), IQX_ERR_RANGE},
        {IQX_SetIntFeatureValue(handle, "Wide", INT64_MAX), IQX_OK},
        {IQX_SetIntFeatureValue(handle, "NoStep", 5), IQX_OK},
    };
    for (const auto& row : cases)
        EXPECT_EQ(row.first, row.second) << "case " << &row - cases;

    EXPECT_THAT(camera().writes(), testing::IsEmpty());
    // The refused call tells the size that it needs and leaves the entry as it was.
    EXPECT_EQ(list.nEnumEntryBufferSize, 2 * sizeof entry);
    EXPECT_STREQ(entry.symbol, "");
    // A refused read of a symbol must not leave the old text behind.
    EXPECT_STREQ(text, "");
    EXPECT_THAT(libraryLog(), testing::HasSubstr("IQX_SetIntFeatureValue] value=[66] is not integer multiple"));
}

TEST_F(IqxFeatures, QuestionsFollowTheCamerasState)
{
    create();
    uint32_t type = 1, visibility = 0;
    // Before the camera is open the question itself succeeds, but the answer is that the type is
    // unknown.
    EXPECT_TRUE(IQX_GetFeatureType(handle, "Width", &type));
    EXPECT_EQ(type, IQX_FEATURE_UNKNOWN);
    EXPECT_FALSE(IQX_FeatureIsValid(handle, "Width"));

    ASSERT_EQ(IQX_Open(handle), IQX_OK);
    EXPECT_TRUE(IQX_GetFeatureType(handle, "AnalogControl", &type));
    EXPECT_EQ(type, IQX_FEATURE_CATEGORY);
    EXPECT_EQ(IQX_GetFeatureVisibility(handle, "Never", &visibility), IQX_OK);
    EXPECT_EQ(visibility, IQX_VISIBILITY_INVISIBLE);
    // A feature can be valid, meaning that the camera describes it, and still not be available at
    // the moment.
    EXPECT_TRUE(IQX_FeatureIsValid(handle, "DeviceFanSpeed"));
    EXPECT_FALSE(IQX_FeatureIsAvailable(handle, "DeviceFanSpeed"));
    EXPECT_TRUE(IQX_FeatureIsStreamable(handle, "Width"));
    EXPECT_TRUE(IQX_FeatureIsWriteable(handle, "Width"));

    // Width was writable a moment ago; grabbing locks it and leaves it readable.
    ASSERT_EQ(IQX_StartGrabbing(handle), IQX_OK);
    EXPECT_TRUE(IQX_FeatureIsReadable(handle, "Width"));
    EXPECT_FALSE(IQX_FeatureIsWriteable(handle, "Width"));
}

TEST_F(IqxFeatures, EntriesAreListedAndJoinedWithinTheirBuffers)
{
    open(withOddFeatures());
    uint32_t count = 9;
    EXPECT_EQ(IQX_GetEnumFeatureEntryNum(handle, "Width", &count), IQX_ERR_FEATURE_TYPE);
    // The refusal also resets the count, which started at 9.
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(IQX_GetEnumFeatureEntryNum(handle, "Hidden", &count), IQX_OK);
    // Two entries are described, but the invisible one is not counted.
    EXPECT_EQ(count, 1u);

    IQX_EnumEntryInfo entries[3];
    IQX_EnumEntryList list{sizeof entries, entries};
    ASSERT_EQ(IQX_GetEnumFeatureEntrys(handle, "TestPattern", &list), IQX_OK);
    // The size goes in as the room for three entries and comes back as the bytes used by two.
    EXPECT_EQ(list.nEnumEntryBufferSize, 2 * sizeof entries[0]);
    EXPECT_EQ(entries[1].value, 1u);
    EXPECT_STREQ(entries[1].symbol, "Scene");

    char joined[] = "################";
    EXPECT_EQ(IQX_VI_GetEnumFeatureEntrys(handle, "TestPattern", 1, joined), IQX_ERR_BUFFER_TOO_SMALL);
    // The count matches the 30 entries, yet their joined names are too long, so the call refuses
    // before it could run past this small array.
    EXPECT_EQ(IQX_VI_GetEnumFeatureEntrys(handle, "Many", 30, joined), IQX_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(IQX_VI_GetEnumFeatureEntrys(handle, "TestPattern", UINT32_MAX, joined), IQX_OK);
    // The joined text has 15 characters. The # after it is the sixteenth of the filler, so the
    // function writes no terminating zero, and callers have to clear the buffer beforehand.
    EXPECT_STREQ(joined, ":Pattern:Scene:#");
}

TEST_F(IqxFeatures, RawAccessMovesTheDevicesBytesOnceItIsOpen)
{
    create();
    uint64_t value = 0;
    uint32_t length = 4;
    EXPECT_EQ(IQX_InternalReadReg(handle, Sim::Reg::Width, &value, &length), IQX_ERR_ACCESS);

    ASSERT_EQ(IQX_Open(handle), IQX_OK);
    // The number holds the device's bytes as they lie in memory. On a little-endian machine
    // 0x40010000 is 00 00 01 40, which the camera reads as 0x140, or 320.
    EXPECT_EQ(IQX_InternalWriteReg(handle, Sim::Reg::Width, 0x40010000, &length), IQX_OK);
    EXPECT_EQ(camera().peek(Sim::Reg::Width), 0x140u);
    EXPECT_EQ(IQX_InternalReadReg(handle, Sim::Reg::Height, &value, &length), IQX_OK);
    // Likewise a height of 240 arrives as the bytes 00 00 00 F0. The upper half of the 64-bit
    // value stays zero from its start.
    EXPECT_EQ(value, 0xF0000000);

    char name[8] = {};
    // Eight bytes take in "station" and its terminating zero.
    length = sizeof name;
    EXPECT_EQ(IQX_InternalWriteMemory(handle, Sim::Reg::UserName, "station", &length), IQX_OK);
    EXPECT_EQ(IQX_InternalReadMemory(handle, Sim::Reg::UserName, name, &length), IQX_OK);
    EXPECT_STREQ(name, "station");
    EXPECT_EQ(IQX_InternalWriteMemory(handle, Sim::Reg::VendorName, name, &length), IQX_ERR_ACCESS);
    // A refused write leaves the length as it was passed.
    EXPECT_EQ(length, sizeof name);
}

TEST_F(IqxFeatures, NullPointersComeBeforeStaleHandles)
{
    open();
    ASSERT_EQ(IQX_DestroyHandle(handle), IQX_OK);

    // Expects the code for a null pointer even though the handle is stale as well, and the code
    // for the handle once the pointers are good. `T` comes from the function's signature, so one
    // lambda serves getters and setters.
    const auto check = [&]<class T>(int (*call)(IQX_HANDLE, const char*, T), auto argument) {
        EXPECT_EQ(call(handle, nullptr, argument), IQX_ERR_PARAM);
        EXPECT_EQ(call(handle, "Width", argument), IQX_ERR_HANDLE);
        // An argument passed by value has no null to try.
        if constexpr (std::is_pointer_v<T>) {
            EXPECT_EQ(call(handle, "Width", nullptr), IQX_ERR_PARAM);
        }
    };
    int64_t integer = 0;
    uint64_t entry = 0;
    uint32_t number = 0;
    double real = 0;
    bool flag = false;
    IQX_Text text = "";
    IQX_EnumEntryInfo info;
    // `noArray` is a valid list whose array pointer is null, which must be refused like a null
    // argument.
    IQX_EnumEntryList list{0, &info}, noArray{};
    for (const auto call : {IQX_GetIntFeatureValue, IQX_GetIntFeatureMin, IQX_GetIntFeatureMax, IQX_GetIntFeatureInc})
        check(call, &integer);
    for (const auto call : {IQX_GetDoubleFeatureValue, IQX_GetDoubleFeatureMin, IQX_GetDoubleFeatureMax})
        check(call, &real);
    check(IQX_GetFeatureVisibility, &number);
    check(IQX_GetEnumFeatureEntryNum, &number);
    check(IQX_GetBoolFeatureValue, &flag);
    check(IQX_GetEnumFeatureValue, &entry);
    check(IQX_GetEnumFeatureEntrys, &list);
    check(IQX_GetStringFeatureValue, text);
    check(IQX_GetEnumFeatureSymbol, text);
    check(IQX_SetStringFeatureValue, text);
    check(IQX_SetEnumFeatureSymbol, text);
    check(IQX_SetIntFeatureValue, 1);
    check(IQX_SetDoubleFeatureValue, 1);
    check(IQX_SetBoolFeatureValue, true);
    check(IQX_SetEnumFeatureValue, 1);
    EXPECT_EQ(IQX_GetEnumFeatureEntrys(handle, "Width", &noArray), IQX_ERR_PARAM);
    EXPECT_EQ(IQX_ExecuteCommandFeature(handle, nullptr), IQX_ERR_PARAM);
    EXPECT_EQ(IQX_ExecuteCommandFeature(handle, "Width"), IQX_ERR_HANDLE);
    // These functions return a bool and no code, so a null name and a stale handle both come out
    // as false.
    for (const auto ask : {IQX_FeatureIsValid, IQX_FeatureIsAvailable, IQX_FeatureIsReadable, IQX_FeatureIsWriteable,
                           IQX_FeatureIsStreamable})
        EXPECT_FALSE(ask(handle, nullptr) || ask(handle, "Width"));
    EXPECT_FALSE(IQX_GetFeatureType(handle, "Width", nullptr) || IQX_GetFeatureType(handle, "Width", &number));

    // Runs once with a length and once with null. Address 0 does not matter, because both rounds
    // are refused before any access.
    for (uint32_t* length : {&number, static_cast<uint32_t*>(nullptr)}) {
        const int expected = length ? IQX_ERR_HANDLE : IQX_ERR_PARAM;
        EXPECT_EQ(IQX_InternalReadReg(handle, 0, &entry, length), expected);
        EXPECT_EQ(IQX_InternalWriteReg(handle, 0, 0, length), expected);
        EXPECT_EQ(IQX_InternalReadMemory(handle, 0, text, length), expected);
        EXPECT_EQ(IQX_InternalWriteMemory(handle, 0, text, length), expected);
    }
}

} // namespace
