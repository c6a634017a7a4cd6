#include "CardFixture.h"
#include "api/framegrabber/FGHandle.h"
#include "log/Log.h"
#include "qxsdk/iqx_fg.h"
#include "support/LoggedLines.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

/// The handles' stream lines are information lines, and the missing stream source's an error line. Each test leaves
/// the camera's handle as it found it, without a stream source.
struct FGStreamLines : CardFixture {
    void SetUp() override
    {
        CardFixture::SetUp();
        ASSERT_EQ(IQX_FG_ModifyLogLevel(DUzEre::priorityInfo), IQX_OK);
    }

    void TearDown() override
    {
        if (const auto handle = Korva::GenICam::IQX_FGCommon::getInstance().getDeviceHandleSptr(camera)) {
            EXPECT_TRUE(handle->disConnect());
        }
        CardFixture::TearDown();
    }
};

std::string logText()
{
    return readFile(std::string(std::getenv("XDG_STATE_HOME")) + "/qxsdk/qxsdk.log");
}

/// The texts of the lines that `function` wrote in `log` and that begin with `word`.
std::vector<std::string> linesOf(const std::string& log, const std::string& function, const std::string& word)
{
    std::vector<std::string> texts;
    for (const LoggedLine& line : loggedLines(log, word))
        if (line.function == function && line.text.starts_with(word))
            texts.push_back(line.text);
    return texts;
}

void countFrame(IQX_Frame*, void* frames)
{
    ++*static_cast<std::atomic<int>*>(frames);
}

// The camera's handle has no stream source until its open makes one. Its thread waits for one without looking every
// millisecond, and says so once, at the level of the frame-grabber interface.
TEST_F(FGStreamLines, AProcedureAttachedBeforeTheStreamSourceIsToldOnceAndThenGetsTheFrames)
{
    const std::string missing =
        "m_streamSptr is NULL! SerialNumber=[" + std::string(cameraDevice->getSerialNumber()) + "]";
    const size_t before = logText().size();
    std::atomic<int> frames = 0;
    ASSERT_EQ(IQX_FG_AttachGrabbing(camera, countFrame, &frames), IQX_OK);
    ASSERT_TRUE(eventually([&] { return !loggedLines(logText().substr(before), missing).empty(); }));
    // Time enough for a thread that looks every millisecond to say it again and again.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    ASSERT_EQ(Korva::GenICam::IQX_FGCommon::getInstance().getDeviceHandleSptr(camera)->createStreamSource(), IQX_OK);
    ASSERT_EQ(IQX_FG_StartGrabbing(camera), IQX_OK);
    EXPECT_TRUE(eventually([&] { return frames > 2; }));
    EXPECT_EQ(IQX_FG_AttachGrabbing(camera, nullptr, nullptr), IQX_OK);
    EXPECT_EQ(IQX_FG_StopGrabbing(camera), IQX_OK);

    EXPECT_EQ(said(loggedLines(logText().substr(before), missing)), std::vector<std::string>{"error " + missing});
}

// The starts and the question whether the stream grabs end as their own lines say: the plain start names the
// camera, the start with a limit and the question do not.
TEST_F(FGStreamLines, EachStartAndTheQuestionEndWithTheirOwnLine)
{
    ASSERT_EQ(Korva::GenICam::IQX_FGCommon::getInstance().getDeviceHandleSptr(camera)->createStreamSource(), IQX_OK);
    const std::string serial = "SerialNumber=[" + std::string(cameraDevice->getSerialNumber()) + "]";
    const struct {
        const char* function;
        std::function<bool()> call;
        std::string end;
    } cases[] = {
        {"IQX_FG_StartGrabbing", [&] { return IQX_FG_StartGrabbing(camera) == IQX_OK; }, "end, " + serial},
        {"IQX_FG_IsGrabbing", [&] { return IQX_FG_IsGrabbing(camera); }, "end"},
        {"IQX_FG_StopGrabbing", [&] { return IQX_FG_StopGrabbing(camera) == IQX_OK; }, "end, " + serial},
        {"IQX_FG_StartGrabbingEx", [&] { return IQX_FG_StartGrabbingEx(camera, 0, IQX_GRAB_SEQUENTIAL) == IQX_OK; },
         "end"},
    };
    for (const auto& row : cases) {
        const size_t before = logText().size();
        EXPECT_TRUE(row.call()) << row.function;
        EXPECT_EQ(linesOf(logText().substr(before), row.function, "end"), std::vector<std::string>{row.end})
            << row.function;
    }
    EXPECT_EQ(IQX_FG_StopGrabbing(camera), IQX_OK);
}

} // namespace
