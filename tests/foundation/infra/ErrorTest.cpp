/*
 * Checks that the last error code belongs to a thread while the message texts are shared by all
 * threads, and that a failed assertion prints its place and aborts.
 */
#include "qxsdk/infra/Error.h"
#include "qxsdk/infra/Assert.h"

#include <gtest/gtest.h>

#include <thread>

using namespace Korva::Infra;

TEST(LastError, TheCodeIsPerThreadAndTheTextIsShared)
{
    setErrMsg(-7, "mine");
    setLastError(-7);
    std::thread([] {
        EXPECT_EQ(getLastError(), 0);
        EXPECT_STREQ(getErrMsg(-7), "mine");
        setErrorMessage(-7, "theirs");
        setLastError(9);
    }).join();
    EXPECT_EQ(getLastError(), -7);
    EXPECT_EQ(getErrorMessage(-7).str(), "theirs");

    // A null text clears the entry, which then reads like a code that has no text.
    setErrMsg(-7, nullptr);
    EXPECT_STREQ(getErrMsg(-7), "");
    EXPECT_STREQ(getErrMsg(123456), "");
}

TEST(LastError, AReturnedTextSurvivesOtherThreadsAndOtherCodes)
{
    const std::string original(100, 'a');
    setErrMsg(1, original.c_str());
    setErrMsg(2, "second");
    const char* text = getErrMsg(1);

    std::thread([] { setErrMsg(1, std::string(1000, 'b').c_str()), getErrMsg(1); }).join();
    EXPECT_STREQ(getErrMsg(2), "second");
    // The comparison is by content: the 100 letters must survive both the longer text set by
    // another thread and the fetch of code 2 on this one.
    EXPECT_EQ(text, original);
}

TEST(AssertionDeathTest, ReportsAndAborts)
{
    EXPECT_DEATH(Detail::assertionFailed("n > 0", "count", "a.cpp", 7),
                 "Internal Program Error - assertion \\(n > 0\\) failed in count: a.cpp\\(7\\)\nn > 0: ");
    EXPECT_DEATH(Detail::assertionFailedMsg("n > 0", "too few", "count", "a.cpp", 7),
                 "failed in count: a.cpp\\(7\\): too few\n");
}
