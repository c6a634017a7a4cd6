/*
 * Exercises the flat IQX_FG_VI_ exports, which take plain pointers, counts and indices: copying
 * enumerated records, joining enum entries, writing BMP files, converting pixels, and fetching and
 * releasing frames. Each group checks a working call next to the codes for refused arguments. The
 * second fixture starts the camera grabbing and hands frames to the tests, which show that a frame
 * can outlive the handle it was fetched through and which handle still takes it back.
 */
#include "CardFixture.h"
#include "support/ImageRecords.h"
#include "support/Netpbm.h"

#include <gmock/gmock.h>

namespace {

using FGFlat = CardFixture;

TEST_F(FGFlat, AssignmentsCopyTheEnumeratedRecordsAndRefuseAnIndexOutsideThem)
{
    uint32_t cards = 0, cameras = 0;
    // The enumerations come first, since the assignments below pick their records by index from
    // what was found.
    ASSERT_EQ(IQX_FG_VI_EnumInterface(IQX_FG_INTERFACE_GIGE, &cards), IQX_OK);
    ASSERT_EQ(IQX_FG_VI_EnumDevices(IQX_FG_INTERFACE_GIGE, &cameras), IQX_OK);
    ASSERT_EQ(std::tuple(cards, cameras), std::tuple(1u, 1u));

    IQX_FG_VI_InterfaceInfo flatCard{};
    // With one card only index 0 exists, so 1 is the first index past the end. The negative ones
    // must not be turned into large unsigned indices.
    for (const int32_t index : {-1, 1, INT32_MIN})
        EXPECT_EQ(IQX_FG_VI_Assignment(&flatCard, index), IQX_ERR_PARAM) << index;
    ASSERT_EQ(IQX_FG_VI_Assignment(&flatCard, 0), IQX_OK);
    EXPECT_EQ(flatCard.interfaceType, IQX_FG_INTERFACE_GIGE);
    EXPECT_STREQ(flatCard.serialNumber, "CARD0001");
    EXPECT_EQ(std::tuple(flatCard.boardModeAgain, flatCard.portNumberAgain),
              std::tuple(flatCard.boardMode, flatCard.portNumber));

    IQX_FG_VI_DeviceInfo flatCamera{};
    EXPECT_EQ(IQX_FG_VI_DeviceAssignment(&flatCamera, 1), IQX_ERR_PARAM);
    ASSERT_EQ(IQX_FG_VI_DeviceAssignment(&flatCamera, 0), IQX_OK);
    EXPECT_EQ(flatCamera.serialNumber, simCamera().config().serialNumber);
    EXPECT_THAT(flatCamera.deviceKey, testing::StartsWith("CaptureCard_"));
    EXPECT_STREQ(flatCamera.interfaceKey, flatCard.interfaceKey);
    EXPECT_STREQ(flatCamera.interfaceSerialNumber, "CARD0001");
    EXPECT_EQ(
        std::tuple(flatCamera.boardMode, flatCamera.portNumber, flatCamera.boardModeAgain, flatCamera.portNumberAgain),
        std::tuple(flatCard.boardMode, flatCard.portNumber, flatCard.boardMode, flatCard.portNumber));
    EXPECT_THAT((std::vector{IQX_FG_VI_EnumInterface(0, nullptr), IQX_FG_VI_EnumDevices(0, nullptr),
                             IQX_FG_VI_Assignment(nullptr, 0), IQX_FG_VI_DeviceAssignment(nullptr, 0)}),
                testing::Each(IQX_ERR_PARAM));
}

TEST_F(FGFlat, EntriesAreJoinedOnlyWhenAllOfThemFit)
{
    char text[IQX_TEXT_SIZE] = {};
    // The 2 is the number of entries there is room for. TestPattern has exactly two, and each name
    // is enclosed by colons.
    ASSERT_EQ(IQX_FG_VI_GetEnumFeatureEntrys(camera, "TestPattern", 2, text), IQX_OK);
    EXPECT_STREQ(text, ":Pattern:Scene:");
    // With room for one entry the call fails as a whole, and not even the first name is written.
    char untouched[IQX_TEXT_SIZE] = {};
    EXPECT_EQ(IQX_FG_VI_GetEnumFeatureEntrys(camera, "TestPattern", 1, untouched), IQX_ERR_BUFFER_TOO_SMALL);
    EXPECT_STREQ(untouched, "");
    EXPECT_EQ(IQX_FG_VI_GetEnumFeatureEntrys(camera, "TestPattern", 2, nullptr), IQX_ERR_PARAM);
}

TEST_F(FGFlat, BmpFilesAreWrittenOrTheFailureIsAnswered)
{
    // 641 is no multiple of 4, so the BMP rows need padding. The values advance by 131 modulo 256
    // from one row to the next, so swapped rows would show.
    ImageBytes wide(641 * 3);
    for (size_t i = 0; i < wide.size(); ++i)
        wide[i] = static_cast<uint8_t>(i * 3);
    void* data = wide.data();
    IQX_FrameInfo frame{
        .blockID = 641, .imageWidth = 641, .imageHeight = 3, .imageSize = 641 * 3, .imagePixelFormat = IQX_PIXEL_MONO8};
    ASSERT_EQ(IQX_FG_VI_SaveImageToBmp(nullptr, ".", &frame, &data, nullptr), IQX_OK) << "Mono8 needs no handle";
    // The file is named after blockID. Its size is 54 bytes of headers, a palette of 256 * 4 =
    // 1024 bytes and three rows padded from 641 to 644 bytes, 3010 in all.
    EXPECT_EQ(std::filesystem::file_size("641.bmp"), 54u + 1024 + 644 * 3);
    EXPECT_EQ(decodeImage("bmptopnm", "641.bmp").samples, std::vector<unsigned>(wide.begin(), wide.end()));

    ImageBytes bayer = oddBayer, converted(27);
    // Nine pixels of three bytes make the 27 bytes of `converted`.
    data = bayer.data();
    frame = {.blockID = 42, .imageWidth = 3, .imageHeight = 3, .imageSize = 9, .imagePixelFormat = IQX_PIXEL_BAYER_RG8};
    // Unlike Mono8, a Bayer image needs both a buffer for the converted pixels and a handle, and
    // each is missing once.
    EXPECT_EQ(IQX_FG_VI_SaveImageToBmp(camera, ".", &frame, &data, nullptr), IQX_ERR_PARAM);
    EXPECT_EQ(IQX_FG_VI_SaveImageToBmp(nullptr, ".", &frame, &data, converted.data()), IQX_ERR_HANDLE);
    EXPECT_FALSE(std::filesystem::exists("42.bmp"));
    ASSERT_EQ(IQX_FG_VI_SaveImageToBmp(camera, ".", &frame, &data, converted.data()), IQX_OK);
    std::vector<unsigned> colour;
    for (int pixel = 0; pixel < 9; ++pixel)
        colour.insert(colour.end(), {200, 100, 50});
    EXPECT_EQ(decodeImage("bmptopnm", "42.bmp").samples, colour);

    // A directory that does not exist is a failure to write, not a wrong parameter.
    EXPECT_EQ(IQX_FG_VI_SaveImageToBmp(camera, "missing", &frame, &data, converted.data()), IQX_ERR_GENERAL);
    // 250 slashes still name the root directory, so what is refused here is the length of the
    // text.
    EXPECT_EQ(IQX_FG_VI_SaveImageToBmp(camera, std::string(250, '/').c_str(), &frame, &data, converted.data()),
              IQX_ERR_PARAM);
    // One byte less than the 3 * 3 that the image needs.
    frame.imageSize = 8;
    EXPECT_EQ(IQX_FG_VI_SaveImageToBmp(camera, ".", &frame, &data, converted.data()), IQX_ERR_PARAM);
    // The pointer to the data pointer is valid here; it is the data pointer itself that is null.
    void* none = nullptr;
    EXPECT_EQ(IQX_FG_VI_SaveImageToBmp(camera, ".", &frame, &none, converted.data()), IQX_ERR_PARAM);
}

TEST_F(FGFlat, PixelConversionTakesTheTenWordsAndReleaseTakesACardHandleOnly)
{
    // A Bayer image of odd height needs room for one more row: 3 wide, 4 rows, 3 bytes, 36 in all.
    ImageBytes bayer = oddBayer, out(3 * 4 * 3);
    const void* data = bayer.data();
    // Words 0 to 3 are the width, height, format and length of the source; words 7 and 8 are the
    // format and buffer size of the destination.
    const uint32_t words[IQX_FG_VI_CONVERT_PARAM_COUNT] = {
        3, 3, IQX_PIXEL_BAYER_RG8, 9, 0, 0, 0, IQX_PIXEL_BGR8, static_cast<uint32_t>(out.size()), 0};
    ASSERT_EQ(IQX_FG_VI_PixelConvert(card, words, const_cast<void* const*>(&data), out.data()), IQX_OK);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 3), (std::vector<uint8_t>{50, 100, 200}));
    EXPECT_EQ(IQX_FG_VI_PixelConvert(card, nullptr, const_cast<void* const*>(&data), out.data()), IQX_ERR_PARAM);

    IQX_FrameInfo frame{};
    void* image = out.data();
    EXPECT_EQ(IQX_FG_VI_ReleaseFrame(card, &frame, &image, 0), IQX_ERR_FRAME_HANDLE);
    EXPECT_EQ(IQX_FG_VI_ReleaseFrame(camera, &frame, &image, 1), IQX_ERR_HANDLE);
    EXPECT_EQ(IQX_FG_VI_ReleaseFrame(card, nullptr, &image, 1), IQX_ERR_PARAM);
    EXPECT_EQ(IQX_FG_VI_ReleaseFrame(card, &frame, nullptr, 1), IQX_ERR_PARAM);
    // The refused releases have left the caller's image pointer alone; a successful one sets it to
    // null.
    EXPECT_EQ(image, out.data());
}

} // namespace

namespace {

/// The camera behind the card grabs; the frames that a test fetches are the test's to release.
class FGFlatFrames : public CardFixture {
protected:
    void SetUp() override
    {
        // A fatal failure in the base SetUp() only returns from that function, so it has to be
        // passed on before `camera` is used.
        ASSERT_NO_FATAL_FAILURE(CardFixture::SetUp());
        auto& registry = Korva::GenICam::IQX_FGCommon::getInstance();
        // The stream source is created on the device itself, before grabbing starts.
        ASSERT_EQ(registry.getDeviceHandleSptr(camera)->createStreamSource(), IQX_OK);
        ASSERT_EQ(IQX_FG_StartGrabbing(camera), IQX_OK);
    }

    /// The frame handle of the next frame, fetched through the handle; 0 when none came.
    uint64_t fetchThrough(void* handle)
    {
        uint64_t held = 0;
        return IQX_FG_VI_GetFrame(handle, &frame, 5000, &data, &held) == IQX_OK ? held : 0;
    }

    // Each fetch overwrites these two, so after several fetches only the returned frame handles
    // tell the frames apart.
    IQX_FrameInfo frame{};
    void* data = nullptr;
};

TEST_F(FGFlatFrames, AFrameHeldWhenItsCameraIsClosedIsStillReleasedThroughTheCard)
{
    const uint64_t held = fetchThrough(camera);
    ASSERT_NE(held, 0u);
    ASSERT_EQ(IQX_FG_StopGrabbing(camera), IQX_OK);
    // The card of a GigE camera owns no stream, and with its camera gone it leads to none.
    ASSERT_EQ(IQX_FG_CloseDevice(camera), IQX_OK);
    // The camera's handle is already closed, so the card has to find the frame by its frame handle
    // alone.
    EXPECT_EQ(IQX_FG_VI_ReleaseFrame(card, &frame, &data, held), IQX_OK);
    EXPECT_EQ(data, nullptr);
}

TEST_F(FGFlatFrames, AClosedHandleTakesBackFramesOnlyWhileOneThatCameThroughItIsHeld)
{
    // One frame is fetched through each handle, and both are still held when the camera and then
    // the card are closed.
    const uint64_t throughCard = fetchThrough(card);
    const uint64_t throughCamera = fetchThrough(camera);
    ASSERT_NE(throughCard, 0u);
    ASSERT_NE(throughCamera, 0u);
    ASSERT_EQ(IQX_FG_StopGrabbing(camera), IQX_OK);
    ASSERT_EQ(IQX_FG_CloseDevice(camera), IQX_OK);
    ASSERT_EQ(IQX_FG_CloseInterface(card), IQX_OK);

    // `frame` and `data` describe the later frame by now; the frame handle decides which one is
    // given back.
    EXPECT_EQ(IQX_FG_VI_ReleaseFrame(card, &frame, &data, throughCard), IQX_OK);
    // Nothing that came through the card is held now; what came through the camera goes back through the camera.
    EXPECT_EQ(IQX_FG_VI_ReleaseFrame(card, &frame, &data, throughCamera), IQX_ERR_HANDLE);
    // Only the frame handle is filled in, which is enough for the release.
    IQX_Frame record{.frameHandle = reinterpret_cast<void*>(static_cast<uintptr_t>(throughCamera))};
    EXPECT_EQ(IQX_FG_ReleaseFrame(card, &record), IQX_ERR_HANDLE);
    // The refusals through the card did not use up the frame, so its own handle, though closed,
    // still takes it back.
    EXPECT_EQ(IQX_FG_ReleaseFrame(camera, &record), IQX_OK);
    EXPECT_EQ(IQX_FG_ReleaseFrame(camera, &record), IQX_ERR_FRAME_HANDLE);
}

} // namespace
