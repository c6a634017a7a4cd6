#include "e2e/IqxFixture.h"
#include "qxsdk/iqx_vi.h"

#include <gmock/gmock.h>

#include <barrier>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

/// A record that holds no frame, because it is a copy of one released already, or because it was never filled, is
/// told so with IQX_ERR_FRAME_HANDLE by every call that takes a frame, and frees nothing: the stream keeps all its
/// buffers, and a frame fetched since keeps its pixels.
namespace {

using testing::HasSubstr;

/// A frame handle as the library's lines print it.
std::string printed(const void* frameHandle)
{
    char text[32];
    std::snprintf(text, sizeof text, "%p", frameHandle);
    return text;
}

class IqxFrameRecord : public IqxTest {
protected:
    IqxFrameRecord()
    {
        open();
        EXPECT_EQ(IQX_SetBufferCount(handle, Buffers), IQX_OK);
        EXPECT_EQ(IQX_StartGrabbing(handle), IQX_OK);
    }
    ~IqxFrameRecord() override { IQX_Close(handle); }

    /// What every call that takes a frame answers for the record, which it leaves as it was.
    void expectHoldsNoFrame(IQX_Frame record)
    {
        const IQX_Frame before = record;
        EXPECT_EQ(IQX_ReleaseFrame(handle, &record), IQX_ERR_FRAME_HANDLE);
        EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0) << "the refused release changed the record";
        IQX_Frame clone{};
        EXPECT_EQ(IQX_CloneFrame(handle, &record, &clone), IQX_ERR_FRAME_HANDLE);
        EXPECT_EQ(clone.frameHandle, nullptr);
        IQX_ChunkDataInfo chunk;
        EXPECT_EQ(IQX_GetChunkDataByIndex(handle, &record, 0, &chunk), IQX_ERR_FRAME_HANDLE);
        EXPECT_EQ(IQX_VI_ReleaseFrame(handle, &record.frameInfo, &record.pData, record.frameHandle),
                  IQX_ERR_FRAME_HANDLE);
        EXPECT_EQ(record.pData, before.pData);
    }

    static constexpr uint32_t Buffers = 3;
};

TEST_F(IqxFrameRecord, ACopyOfAReleasedRecordHoldsNoFrameWhicheverWasReleasedFirst)
{
    for (const bool copyFirst : {false, true}) {
        IQX_Frame frame;
        ASSERT_EQ(IQX_GetFrame(handle, &frame, GenerousMs), IQX_OK);
        IQX_Frame copy = frame;
        EXPECT_EQ(IQX_ReleaseFrame(handle, copyFirst ? &copy : &frame), IQX_OK);
        expectHoldsNoFrame(copyFirst ? frame : copy);
    }

    // Nor does it name the frame fetched next, which may take the released one's place.
    IQX_Frame released;
    ASSERT_EQ(IQX_GetFrame(handle, &released, GenerousMs), IQX_OK);
    const IQX_Frame copy = released;
    ASSERT_EQ(IQX_ReleaseFrame(handle, &released), IQX_OK);
    IQX_Frame next;
    ASSERT_EQ(IQX_GetFrame(handle, &next, GenerousMs), IQX_OK);
    expectHoldsNoFrame(copy);
    EXPECT_TRUE(isExact(next));
    EXPECT_EQ(IQX_ReleaseFrame(handle, &next), IQX_OK);

    EXPECT_TRUE(grabsExactFrames(3 * Buffers)) << "a buffer was lost, or given back twice";
    EXPECT_THAT(libraryLog(), HasSubstr("The pFrame->frameHandle[" + printed(copy.frameHandle) + "] names no frame!"));
}

TEST_F(IqxFrameRecord, ARecordOfGarbageHoldsNoFrame)
{
    for (const int fill : {0x01, 0x5A, 0xA5, 0xFF}) {
        IQX_Frame garbage;
        std::memset(&garbage, fill, sizeof garbage);
        expectHoldsNoFrame(garbage);
    }
    IQX_Frame frame;
    ASSERT_EQ(IQX_GetFrame(handle, &frame, GenerousMs), IQX_OK);
    // Addresses that a frame is near: the record itself, and the image.
    expectHoldsNoFrame({.frameHandle = &frame});
    expectHoldsNoFrame({.frameHandle = frame.pData});
    EXPECT_EQ(IQX_ReleaseFrame(handle, &frame), IQX_OK);
    EXPECT_TRUE(grabsExactFrames(3 * Buffers));
}

TEST_F(IqxFrameRecord, AFlatFrameHandleGivenBackTwiceIsRefusedAndLeavesTheImagePointer)
{
    IQX_FrameInfo info;
    uint8_t* image = nullptr;
    void* frameHandle = nullptr;
    ASSERT_EQ(IQX_VI_GetFrame(handle, &info, GenerousMs, &image, &frameHandle), IQX_OK);
    ASSERT_EQ(IQX_VI_ReleaseFrame(handle, &info, &image, frameHandle), IQX_OK);
    EXPECT_EQ(image, nullptr);
    uint8_t mark = 0;
    image = &mark;
    EXPECT_EQ(IQX_VI_ReleaseFrame(handle, &info, &image, frameHandle), IQX_ERR_FRAME_HANDLE);
    EXPECT_EQ(image, &mark);
    EXPECT_THAT(libraryLog(), HasSubstr("The frameHandle[" + printed(frameHandle) + "] names no frame!"));
    EXPECT_TRUE(grabsExactFrames(3 * Buffers));
}

/// Two threads that release copies of one record at the same moment, while a third clones from a copy: one release
/// frees the frame and the other is refused, and the clone is either refused or whole.
TEST_F(IqxFrameRecord, OfTwoThreadsReleasingCopiesOfOneRecordAtOnceExactlyOneDoes)
{
    constexpr int Rounds = 300;
    IQX_Frame source;
    ASSERT_EQ(IQX_GetFrame(handle, &source, GenerousMs), IQX_OK);
    IQX_Frame shared{};
    // Clones hold no buffer of the stream, so each round can have a frame of its own.
    std::barrier round(3, [&]() noexcept { IQX_CloneFrame(handle, &source, &shared); });
    std::vector<int> released[2] = {std::vector<int>(Rounds), std::vector<int>(Rounds)};
    std::vector<int> cloned(Rounds);
    std::vector<char> exact(Rounds);
    const auto releaser = [&](std::vector<int>& results) {
        round.arrive_and_wait();
        for (int i = 0; i < Rounds; ++i) {
            IQX_Frame copy = shared;
            results[i] = IQX_ReleaseFrame(handle, &copy);
            round.arrive_and_wait();
        }
    };
    const auto cloner = [&] {
        round.arrive_and_wait();
        for (int i = 0; i < Rounds; ++i) {
            IQX_Frame clone;
            cloned[i] = IQX_CloneFrame(handle, &shared, &clone);
            if (cloned[i] == IQX_OK) {
                exact[i] = isExact(clone);
                EXPECT_EQ(IQX_ReleaseFrame(handle, &clone), IQX_OK);
            }
            round.arrive_and_wait();
        }
    };
    {
        const std::jthread first(releaser, std::ref(released[0]));
        const std::jthread second(releaser, std::ref(released[1]));
        const std::jthread third(cloner);
    }
    for (int i = 0; i < Rounds; ++i) {
        EXPECT_THAT((std::vector{released[0][i], released[1][i]}),
                    testing::UnorderedElementsAre(IQX_OK, IQX_ERR_FRAME_HANDLE))
            << "round " << i;
        EXPECT_THAT(cloned[i], testing::AnyOf(IQX_OK, IQX_ERR_FRAME_HANDLE));
        EXPECT_TRUE(cloned[i] != IQX_OK || exact[i]) << "round " << i;
    }
    EXPECT_EQ(IQX_ReleaseFrame(handle, &shared), IQX_OK) << "the last round's clone";
    EXPECT_EQ(IQX_ReleaseFrame(handle, &source), IQX_OK);
    EXPECT_TRUE(grabsExactFrames(3 * Buffers));
}

} // namespace
