/*
 * Checks how CTLInfo, an ordered list of names with values, treats repeated names, failed calls
 * and comparison.
 */
#include "transport/contract/TLInfo.h"

#include "qxsdk/infra/Error.h"
#include "transport/contract/TLErrors.h"

#include <gtest/gtest.h>

using namespace Korva;
using namespace Korva::KRGenTL;

TEST(TLInfo, ARepeatedNameMeansItsFirstEntry)
{
    CTLInfo info{{"A", "1"}, {"A", "2"}};
    EXPECT_EQ(info.value("A"), "1");
    ASSERT_TRUE(info.updateMetaValue("A", "3"));

    std::string name, first, second;
    ASSERT_TRUE(info.getMeta(0, name, first) && info.getMeta(1, name, second));
    // The update turned only the first entry's 1 into 3 and the second kept its 2, which read in
    // index order gives "32".
    EXPECT_EQ(first + second, "32");
}

TEST(TLInfo, AMissChangesNothingAndSetsTheLastError)
{
    CTLInfo info{{"A", "1"}};
    std::string name, value = "kept";

    // Names are case-sensitive: "a" does not find "A".
    EXPECT_FALSE(info.getMetaValue("a", value));
    EXPECT_EQ(Infra::getLastError(), TLError::NotFound);
    EXPECT_STREQ(Infra::getErrMsg(TLError::NotFound), "aName(a) not exist\n");

    // The list has one entry, so index 1 is the first one past its end.
    EXPECT_FALSE(info.getMeta(1, name, value));
    EXPECT_EQ(Infra::getLastError(), TLError::InvalidParameter);

    EXPECT_FALSE(info.updateMetaValue("B", "2"));
    EXPECT_EQ(Infra::getLastError(), TLError::NotFound);
    EXPECT_EQ(info.size(), 1u);
    EXPECT_EQ(value, "kept");
}

TEST(TLInfo, EqualityIgnoresOrderOnly)
{
    const CTLInfo info{{"A", "1"}, {"B", "2"}};
    EXPECT_TRUE(info == CTLInfo({{"B", "2"}, {"A", "1"}}));
    EXPECT_FALSE(info == CTLInfo({{"A", "1"}, {"B", "3"}}));
    EXPECT_FALSE(info == CTLInfo({{"A", "1"}, {"C", "2"}}));
    // The longer list holds both pairs of the shorter one, so matching the left side's entries
    // alone would not tell them apart.
    EXPECT_FALSE(info == CTLInfo({{"A", "1"}, {"B", "2"}, {"C", "3"}}));
}
