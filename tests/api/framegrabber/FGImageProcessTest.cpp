/*
 * Tests pixel conversion, rotation, flipping and saving of images through capture card handles.
 * Small source images with known bytes are wrapped in parameter records by withSource() and
 * into(), and the tests then change single fields to reach a particular check. Results are
 * compared byte by byte, or read back from the saved file with Netpbm tools so that the library
 * does not judge its own output. The last tests cover a disconnected camera and a save that runs
 * while another thread frees the save buffers.
 */
#include "CardFixture.h"
#include "support/ImageRecords.h"
#include "support/Netpbm.h"

#include <gmock/gmock.h>

#include <thread>

namespace {

using FGImages = CardFixture;
using Bytes = ImageBytes;
using Samples = std::vector<unsigned>;

TEST_F(FGImages, ConversionChecksBothBuffersForEverySourceFormat)
{
    // 90 bytes, which the table's first rows use up in full as BGR8.
    const Bytes source(5 * 6 * 3, 0x40);
    // One byte more than the destination needs, which the conversion must leave alone.
    Bytes out(5 * 6 * 4 + 1, 0xEE);
    // Bayer images of odd height count one row more, so 5 x 5 needs 5 * 6 * 3 = 90 bytes, but a
    // single row stays single and needs 15. 0x10000 * 0x10000 is 2^32, which would wrap to 0 in 32
    // bits, so even UINT32_MAX bytes are too few. That row also shows the destination being
    // checked before the source, which is far too short for it as well.
    const struct {
        uint32_t width, height, format, destination, size;
        int result;
    } cases[] = {
        {5, 6, IQX_PIXEL_BGR8, IQX_PIXEL_RGB8, 5 * 6 * 3, IQX_OK},
        {5, 6, IQX_PIXEL_BGR8, IQX_PIXEL_RGB8, 5 * 6 * 3 - 1, IQX_ERR_BUFFER_TOO_SMALL},
        {5, 6, IQX_PIXEL_MONO16, IQX_PIXEL_MONO8, 5 * 6 - 1, IQX_ERR_BUFFER_TOO_SMALL},
        {5, 6, IQX_PIXEL_MONO16, IQX_PIXEL_BGRA8, 5 * 6 * 4, IQX_OK},
        {5, 5, IQX_PIXEL_BAYER_RG8, IQX_PIXEL_BGR8, 5 * 6 * 3, IQX_OK},
        {5, 5, IQX_PIXEL_BAYER_RG8, IQX_PIXEL_BGR8, 5 * 6 * 3 - 1, IQX_ERR_BUFFER_TOO_SMALL},
        {5, 1, IQX_PIXEL_BAYER_RG8, IQX_PIXEL_BGR8, 5 * 3, IQX_OK},
        {4, 4, IQX_PIXEL_MONO8, IQX_PIXEL_BGRA8, 63, IQX_ERR_BUFFER_TOO_SMALL},
        {0x10000, 0x10000, IQX_PIXEL_MONO8, IQX_PIXEL_MONO8, UINT32_MAX, IQX_ERR_BUFFER_TOO_SMALL},
        {10, 10, IQX_PIXEL_MONO8, IQX_PIXEL_MONO8, 100, IQX_ERR_PARAM}, // the source holds 90 bytes
        {5, 6, IQX_PIXEL_MONO8, IQX_PIXEL_MONO16, 5 * 6 * 4, IQX_ERR_NOT_SUPPORTED},
    };
    // Has to be a reference, since the case number in the messages is the distance of `row` from
    // the start of the table.
    for (const auto& row : cases) {
        std::fill(out.begin(), out.end(), 0xEE);
        auto param = into(out, withSource<IQX_PixelConvertParam>(source, row.width, row.height, row.format));
        param.eDstPixelFormat = row.destination;
        // Replaces the size that belongs to `out`, so it has to come after into().
        param.nDstBufSize = row.size;
        EXPECT_EQ(IQX_FG_PixelConvert(camera, &param), row.result) << "case " << &row - cases;
        if (row.result == IQX_OK) {
            // The successful rows offer exactly the size needed, so the reported length must equal
            // it.
            EXPECT_EQ(param.nDstDataLen, row.size) << "case " << &row - cases;
        }
        // The largest result takes 5 * 6 * 4 = 120 bytes, which leaves the byte at index 120 as a
        // guard.
        EXPECT_EQ(out.back(), 0xEE) << "case " << &row - cases;
    }
}

TEST_F(FGImages, RotationHandsBackTheSizeOnlyAndBothRearrangementsRefuseWhatTheyCannotDo)
{
    const Bytes source = {1, 2, 3, 4, 5, 6};
    Bytes out(6);
    auto turn = into(out, withSource<IQX_RotateImageParam>(source, 3, 2, IQX_PIXEL_MONO8));
    // A marker: the rotation swaps width and height in the record but must leave this length as it
    // is.
    turn.nDstDataLen = 77;
    ASSERT_EQ(IQX_FG_RotateImage(card, &turn), IQX_OK);
    // The rows 1 2 3 and 4 5 6 turned a quarter clockwise give 4 1, 5 2 and 6 3. No angle was set,
    // so this is what the record starts with.
    EXPECT_EQ(out, (Bytes{4, 1, 5, 2, 6, 3}));
    EXPECT_EQ(std::tuple(turn.nWidth, turn.nHeight, turn.nDstDataLen), std::tuple(2u, 3u, 77u));

    auto flip = into(out, withSource<IQX_FlipImageParam>(source, 3, 2, IQX_PIXEL_MONO8));
    flip.eFlipType = IQX_FLIP_VERTICAL;
    ASSERT_EQ(IQX_FG_FlipImage(camera, &flip), IQX_OK);
    EXPECT_EQ(out, (Bytes{4, 5, 6, 1, 2, 3}));

    flip.eFlipType = 2;
    turn.eRotationAngle = 3;
    EXPECT_EQ(IQX_FG_FlipImage(camera, &flip), IQX_ERR_NOT_SUPPORTED);
    EXPECT_EQ(IQX_FG_RotateImage(camera, &turn), IQX_ERR_NOT_SUPPORTED);
    // Three Mono16 pixels take 6 bytes and fit both buffers, so only the format can be the reason
    // for the refusal. The new records also drop the invalid flip type and angle set above.
    flip = into(out, withSource<IQX_FlipImageParam>(source, 3, 1, IQX_PIXEL_MONO16));
    turn = into(out, withSource<IQX_RotateImageParam>(source, 3, 1, IQX_PIXEL_MONO16));
    EXPECT_EQ(IQX_FG_FlipImage(camera, &flip), IQX_ERR_NOT_SUPPORTED);
    EXPECT_EQ(IQX_FG_RotateImage(camera, &turn), IQX_ERR_NOT_SUPPORTED);
    // The format is still unsupported, yet the size is what gets reported, so the buffer is
    // checked first.
    turn.nDstBufSize = 5;
    EXPECT_EQ(IQX_FG_RotateImage(camera, &turn), IQX_ERR_BUFFER_TOO_SMALL);
}

TEST_F(FGImages, SavedFilesReadBackThroughAnIndependentDecoder)
{
    Bytes wide(641 * 2);
    for (size_t i = 0; i < wide.size(); ++i)
        wide[i] = static_cast<uint8_t>(i * 7);
    Samples bayerColour;
    for (int pixel = 0; pixel < 9; ++pixel)
        bayerColour.insert(bayerColour.end(), {200, 100, 50});
    const Bytes colours = {1, 2, 3, 4, 5, 6};
    const struct {
        const Bytes& source;
        uint32_t width, height, format, type;
        // The samples are in the order red, green, blue, as the reader gives them. A BGR8 source
        // of 1 2 3 is therefore expected as 3 2 1.
        Samples stored;
        const char* reader;
    } cases[] = {
        {wide, 641, 2, IQX_PIXEL_MONO8, IQX_IMAGE_BMP, {wide.begin(), wide.end()}, "bmptopnm"},
        {oddBayer, 3, 3, IQX_PIXEL_BAYER_RG8, IQX_IMAGE_BMP, bayerColour, "bmptopnm"},
        {oddBayer, 3, 3, IQX_PIXEL_BAYER_RG8, IQX_IMAGE_PNG, bayerColour, "pngtopnm"},
        {colours, 2, 1, IQX_PIXEL_RGB8, IQX_IMAGE_BMP, {1, 2, 3, 4, 5, 6}, "bmptopnm"},
        {colours, 2, 1, IQX_PIXEL_BGR8, IQX_IMAGE_PNG, {3, 2, 1, 6, 5, 4}, "pngtopnm"},
    };
    for (const auto& row : cases) {
        auto param = withSource<IQX_SaveImageToFileParam>(row.source, row.width, row.height, row.format);
        param.eImageType = row.type;
        // The same file is written in every round, so each save also has to replace an earlier
        // image of another size or type.
        param.pImagePath = "image";
        // The first case goes through the card's handle, the others through the camera's.
        ASSERT_EQ(IQX_FG_SaveImageToFile(&row == cases ? card : camera, &param), IQX_OK) << "case " << &row - cases;
        EXPECT_EQ(decodeImage(row.reader, "image").samples, row.stored) << "case " << &row - cases;
        if (&row == cases) {
            // 54 bytes of headers, a palette of 1024 and two rows of 644 make 2366.
            EXPECT_EQ(std::filesystem::file_size("image"), 54u + 1024 + 644 * 2) << "rows padded to 644 bytes";
        }
    }
}

TEST_F(FGImages, SavingChecksItsRecordBeforeTheHandleAndTheFileAfterIt)
{
    auto param = withSource<IQX_SaveImageToFileParam>(oddBayer, 3, 3, IQX_PIXEL_MONO8);
    // No path has been set yet, and this is reported although the handle is null too.
    EXPECT_EQ(IQX_FG_SaveImageToFile(nullptr, &param), IQX_ERR_PARAM);
    param.pImagePath = "image";
    param.eImageType = IQX_IMAGE_JPEG;
    for (const uint32_t quality : {50u, 100u}) {
        param.nQuality = quality;
        EXPECT_EQ(IQX_FG_SaveImageToFile(nullptr, &param), IQX_ERR_NOT_SUPPORTED);
    }
    param.eImageType = IQX_IMAGE_PNG;
    // For PNG 10 is refused and 9 passes, so that the next call gets as far as the null handle.
    param.nQuality = 10;
    EXPECT_EQ(IQX_FG_SaveImageToFile(nullptr, &param), IQX_ERR_NOT_SUPPORTED);
    param.nQuality = 9;
    EXPECT_EQ(IQX_FG_SaveImageToFile(nullptr, &param), IQX_ERR_HANDLE);
    // An address that is not null but was never handed out as a handle.
    EXPECT_EQ(IQX_FG_SaveImageToFile(&param, &param), IQX_ERR_HANDLE);
    // Leaves 8 of the 9 bytes that the image needs. This is tried with a valid handle, and the
    // length is put back afterwards.
    --param.nSrcDataLen;
    EXPECT_EQ(IQX_FG_SaveImageToFile(camera, &param), IQX_ERR_PARAM);
    ++param.nSrcDataLen;
    // On Linux this device can be opened, but every write to it fails as on a full disk, so the
    // error comes from writing.
    param.pImagePath = "/dev/full";
    EXPECT_EQ(IQX_FG_SaveImageToFile(camera, &param), IQX_ERR_GENERAL);
    EXPECT_THAT((std::vector{IQX_FG_PixelConvert(camera, nullptr), IQX_FG_FlipImage(camera, nullptr),
                             IQX_FG_RotateImage(camera, nullptr), IQX_FG_SaveImageToFile(camera, nullptr)}),
                testing::Each(IQX_ERR_PARAM));
    EXPECT_THAT((std::vector{IQX_FG_OpenRecord(camera, nullptr), IQX_FG_InputOneFrame(camera, nullptr),
                             IQX_FG_CloseRecord(camera)}),
                testing::Each(IQX_ERR_NOT_SUPPORTED));
}

TEST_F(FGImages, AClosedDeviceRefusesImagesWithTheCodesOfItsInterface)
{
    // Disconnects the device object directly, so that the handle itself stays registered and the
    // calls get past the handle check.
    ASSERT_TRUE(cameraDevice->disConnect());
    Bytes out(9);
    auto convert = into(out, withSource<IQX_PixelConvertParam>(oddBayer, 3, 3, IQX_PIXEL_MONO8));
    convert.eDstPixelFormat = IQX_PIXEL_MONO8;
    auto save = withSource<IQX_SaveImageToFileParam>(oddBayer, 3, 3, IQX_PIXEL_MONO8);
    save.pImagePath = "image";
    // The same closed camera gives two codes: converting reports that it is not open, saving
    // reports a general failure.
    EXPECT_EQ(IQX_FG_PixelConvert(camera, &convert), IQX_ERR_NOT_OPEN);
    EXPECT_EQ(IQX_FG_SaveImageToFile(camera, &save), IQX_ERR_GENERAL);
    EXPECT_FALSE(std::filesystem::exists("image"));
    // The card's handle reaches the stream of the camera behind it, and so the same closed camera.
    EXPECT_EQ(IQX_FG_PixelConvert(card, &convert), IQX_ERR_NOT_OPEN);
}

TEST_F(FGImages, FreeingTheSaveBuffersWaitsForARunningSave)
{
    auto& registry = Korva::GenICam::IQX_FGCommon::getInstance();
    const auto owner = registry.getDeviceHandleSptr(camera);
    Bytes large(256 * 256);
    // 256 leaves 5 when divided by 251, so each row is shifted against the one above and misplaced
    // rows would change the picture.
    for (size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<uint8_t>(i % 251);
    auto param = withSource<IQX_SaveImageToFileParam>(large, 256, 256, IQX_PIXEL_BAYER_RG8);
    param.pImagePath = "image";

    std::atomic<bool> saving = true;
    // Frees the buffers over and over while the main thread saves. If this did not wait for a
    // running save, the save could lose its memory halfway.
    std::thread freeing([&] {
        while (saving)
            owner->imageSaver().freeImageSaveMemory(owner->getSerialNumber());
    });
    Samples first;
    for (int round = 0; round < 8; ++round) {
        ASSERT_EQ(IQX_FG_SaveImageToFile(camera, &param), IQX_OK);
        const Samples stored = decodeImage("bmptopnm", "image").samples;
        // Every Bayer pixel becomes three colour samples: 65536 * 3 = 196608.
        ASSERT_EQ(stored.size(), large.size() * 3);
        // The first picture is the reference, and any later difference means that a save was
        // disturbed.
        if (round == 0)
            first = stored;
        ASSERT_EQ(stored, first) << "round " << round;
    }
    // Has to come before join(), since the thread loops until it sees the flag cleared.
    saving = false;
    freeing.join();
}

} // namespace
