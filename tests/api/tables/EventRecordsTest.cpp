/*
 * Checks how Tables::convert turns event arguments into the fixed-size records of the function
 * tables. The helper update builds an argument from a list of names, convert fills a record from
 * it, and zeroFrom scans the rows that no name took. Records with name rows are bound by
 * reference, so each test finishes with one before it converts the next.
 */
#include "api/tables/EventRecords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace Korva;
using namespace Korva::GenICam;

namespace {

SParamUpdataArg update(std::initializer_list<std::string> names)
{
    SParamUpdataArg arg;
    for (const std::string& name : names)
        arg.paramNamesList.push_back(Infra::CString(name.c_str()));
    return arg;
}

/// Whether every byte of the rows from `first` to the end is zero.
template <class Record>
bool zeroFrom(const Record& record, size_t first)
{
    // The scan runs over raw bytes up to the address of paramCount, so it relies on that field
    // lying behind the name rows in each record type passed in.
    const auto* begin = reinterpret_cast<const unsigned char*>(record.paramNames[first]);
    const auto* end = reinterpret_cast<const unsigned char*>(&record.paramCount);
    return std::all_of(begin, end, [](unsigned char byte) { return byte == 0; });
}

} // namespace

TEST(EventRecords, NamesFillTheirRowsCutTo255AndTheRowsAfterThemAreZero)
{
    const std::string longName(300, 'n');
    const GENICAM_SParamUpdateArg& first = Tables::convert(update({"Width", longName, "Height"}));
    EXPECT_EQ(first.paramCount, 3u);
    EXPECT_STREQ(first.paramNames[0], "Width");
    // Building the string stops at the first zero byte, so equality with 255 of the 300 letters
    // also proves that a terminator follows them.
    EXPECT_EQ(std::string(first.paramNames[1]), longName.substr(0, 255));
    EXPECT_TRUE(zeroFrom(first, 3));

    // A smaller record on the same thread leaves nothing of the larger one behind.
    const GENICAM_SParamUpdateArg& second = Tables::convert(update({"Gain"}));
    EXPECT_EQ(second.paramCount, 1u);
    EXPECT_STREQ(second.paramNames[0], "Gain");
    EXPECT_TRUE(zeroFrom(second, 1));
    EXPECT_EQ(second.isPoll, 0u);

    SMsgChannelArg message;
    message.eventID = 0x9001;
    message.blockID = 7;
    const GENICAM_SMsgChannelArg& record = Tables::convert(message);
    EXPECT_EQ(record.eventID, 0x9001);
    EXPECT_EQ(record.blockID, 7u);
    EXPECT_EQ(record.paramCount, 0u);
    EXPECT_TRUE(zeroFrom(record, 0));
}

TEST(EventRecords, AThousandNamesAtMost)
{
    SParamUpdataArg arg;
    // Each name is its own index, "0" to "1199", so "999" in row 999 shows that the cut drops
    // names from the end, 1000 to 1199.
    for (int i = 0; i < 1200; ++i)
        arg.paramNamesList.push_back(Infra::CString(std::to_string(i).c_str()));
    const GENICAM_SParamUpdateArg& record = Tables::convert(arg);
    EXPECT_EQ(record.paramCount, 1000u);
    EXPECT_STREQ(record.paramNames[999], "999");
}

TEST(EventRecords, AStreamRecordHasItsFieldsAndZerosAfterThem)
{
    const SStreamArg arg{.channel = 1, .blockID = 2, .timestamp = 3, .streamEventStatus = 4, .status = 5};
    const GENICAM_SStreamArg record = Tables::convert(arg);
    EXPECT_EQ(record.channel, 1u);
    EXPECT_EQ(record.blockID, 2u);
    EXPECT_EQ(record.timestamp, 3u);
    EXPECT_EQ(record.streamEventStatus, 4u);
    EXPECT_EQ(record.status, 5u);
    EXPECT_TRUE(
        std::all_of(std::begin(record.reserved), std::end(record.reserved), [](uint32_t word) { return !word; }));
}
