/*
 * Exercises the library's image calls end to end: pixel conversion, flip, rotation, saving to
 * memory or to a file, and the flat calls that turn a grabbed frame into a BMP. A typical test
 * builds a valid parameter block, with withSource describing the input and into the output buffer,
 * then changes a field or two and compares the return code. Written images are read back through
 * Netpbm decoders and compared sample by sample, so the file's content counts and not just the
 * success code. Tests share the fixture's handle, file names in the working folder and a library
 * log that grows as calls are made, so the order of steps within a test matters. A block is often
 * reused with its earlier changes still in place, which shows which check the library makes first.
 */
#include "e2e/IqxFixture.h"

#include "qxsdk/iqx_fg.h"
#include "qxsdk/iqx_vi.h"
#include "support/ImageRecords.h"
#include "support/Netpbm.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <functional>
#include <sstream>

namespace {

using IqxImages = IqxTest;
using Bytes = ImageBytes;
using Samples = std::vector<unsigned>;

// Joins count copies of one pixel into a flat sample list; a count of 0 gives an empty list.
// Callers name T themselves, because it cannot be deduced from a braced list.
template <class T>
std::vector<T> repeated(std::vector<T> pixel, size_t count)
{
    std::vector<T> all;
    while (count-- > 0)
        all.insert(all.end(), pixel.begin(), pixel.end());
    return all;
}

// The name's extra row comes from the odd height: a 3 x 3 Bayer source produces 4 rows of output,
// and the additional row must hold the same colour as the others.
TEST_F(IqxImages, ConversionFillsTheExtraBayerRowAndStaysWithinBothBuffers)
{
    open();
    // Width 3, 4 rows and 3 bytes per BGR pixel make 36 bytes, which is exactly what the call
    // needs: the first case below takes one byte away and is refused.
    Bytes out(3 * 4 * 3);
    auto good = into(out, withSource<IQX_PixelConvertParam>(oddBayer, 3, 3, IQX_PIXEL_BAYER_RG8));
    good.eDstPixelFormat = IQX_PIXEL_BGR8;
    ASSERT_EQ(IQX_PixelConvert(handle, &good), IQX_OK);
    EXPECT_EQ(good.nDstDataLen, out.size());
    EXPECT_EQ(out, repeated<uint8_t>({50, 100, 200}, 12));

    using Param = IQX_PixelConvertParam;
    // Each case spoils the good block in one way. 0x10000 x 0x10000 is 2^32, which would wrap to 0
    // in 32-bit arithmetic and seem to fit. A 24 x 3 image at one bit per pixel needs just 9
    // source bytes, so the source suffices, but its BGR form takes 216 bytes and the output does
    // not. With one padding byte after a row, 9 source bytes no longer cover three rows. The
    // MONO16 case would need 12 bytes at height 2, so room cannot be the reason for its refusal.
    const std::pair<void (*)(Param&), int> cases[] = {
        {[](Param& p) { --p.nDstBufSize; }, IQX_ERR_BUFFER_TOO_SMALL},
        {[](Param& p) { p.nWidth = p.nHeight = 0x10000; }, IQX_ERR_BUFFER_TOO_SMALL},
        {[](Param& p) { p.ePixelFormat = IQX_PIXEL_MONO1P, p.nWidth = 24; }, IQX_ERR_BUFFER_TOO_SMALL},
        {[](Param& p) { --p.nSrcDataLen; }, IQX_ERR_PARAM},
        {[](Param& p) { p.nPaddingX = 1; }, IQX_ERR_PARAM},
        {[](Param& p) { p.pSrcData = nullptr; }, IQX_ERR_PARAM},
        {[](Param& p) { p.pDstBuf = nullptr; }, IQX_ERR_PARAM},
        {[](Param& p) { p.ePixelFormat = 0x012000FF; }, IQX_ERR_NOT_SUPPORTED},
        {[](Param& p) { p.eDstPixelFormat = IQX_PIXEL_MONO16, p.nHeight = 2; }, IQX_ERR_NOT_SUPPORTED},
    };
    // The row must be a reference: its address minus the start of the array is the case number in
    // the failure message.
    for (const auto& row : cases) {
        // A fresh copy for each case keeps one case's change from leaking into the next.
        Param param = good;
        row.first(param);
        EXPECT_EQ(IQX_PixelConvert(handle, &param), row.second) << "case " << &row - cases;
    }
}

TEST_F(IqxImages, FlipAndRotationReportTheirResult)
{
    open();
    const Bytes source = {1, 2, 3, 4, 5, 6};
    Bytes out(6);
    auto flip = into(out, withSource<IQX_FlipImageParam>(source, 3, 2, IQX_PIXEL_MONO8));
    flip.eFlipType = IQX_FLIP_HORIZONTAL;
    EXPECT_EQ(IQX_FlipImage(handle, &flip), IQX_OK);
    EXPECT_EQ(out, (Bytes{3, 2, 1, 6, 5, 4}));
    EXPECT_EQ(flip.nDstDataLen, 6u);
    // Three rows of 3 pixels need 9 bytes, but the source has 6. The height stays at 3 for the
    // next call, so its different code shows that the flip type is checked before the source
    // length.
    flip.nHeight = 3;
    EXPECT_EQ(IQX_FlipImage(handle, &flip), IQX_ERR_PARAM);
    flip.eFlipType = 2;
    EXPECT_EQ(IQX_FlipImage(handle, &flip), IQX_ERR_NOT_SUPPORTED);

    // No angle is set here, and the result is a quarter turn clockwise: the rows 1 2 3 and 4 5 6
    // become 4 1, 5 2 and 6 3.
    auto turn = into(out, withSource<IQX_RotateImageParam>(source, 3, 2, IQX_PIXEL_MONO8));
    EXPECT_EQ(IQX_VI_RotateImage(handle, &turn), IQX_OK);
    EXPECT_EQ(out, (Bytes{4, 1, 5, 2, 6, 3}));
    // The call writes the turned size back into the block, so width and height have changed places
    // for the calls that follow.
    EXPECT_EQ(std::tuple(turn.nWidth, turn.nHeight, turn.nDstDataLen), std::tuple(2u, 3u, 6u));
    turn.ePixelFormat = IQX_PIXEL_BAYER_RG8;
    EXPECT_EQ(IQX_RotateImage(handle, &turn), IQX_ERR_NOT_SUPPORTED);
    // One byte less than the 6 needed. The format is still the refused Bayer one, so this code
    // shows that the output size is checked before the format.
    turn.nDstBufSize = 5;
    EXPECT_EQ(IQX_RotateImage(handle, &turn), IQX_ERR_BUFFER_TOO_SMALL);
}

TEST_F(IqxImages, EachFileTypeStoresWhatItPromises)
{
    open();
    // In the packed bytes the middle one holds both low nibbles: AB with the 1 of 0x21 gives
    // 0xAB1, and CD with its 2 gives 0xCD2. The words are little-endian, so BC 0A is 0xABC.
    const Bytes packed = {0xAB, 0x21, 0xCD}, words = {0xBC, 0x0A, 0x01, 0x00}, colours = {1, 2, 3, 4, 5, 6};
    // Four little-endian 12-bit samples of one RG cell: red 0xF00, two greens of 0x800 and blue 1.
    const Bytes bayer12 = {0x00, 0x0F, 0x00, 0x08, 0x00, 0x08, 0x01, 0x00};
    // The stored samples are those the decoder returns, red first, so BGR input 1 2 3 is expected
    // as 3 2 1. PNG keeps the upper 8 of 12 bits, 0xAB of 0xAB1. Plain TIFF keeps the 12-bit
    // value, and the stretched types multiply it by 16: 0xABC becomes 0xABC0 and 1 becomes 0x10.
    // Samples of 8 bits stay as they are even when stretched. The one-row Bayer image has no
    // complete 2 x 2 cell and comes out as one sample per pixel.
    const struct {
        // A reference, so the byte vectors above must outlive the table.
        const Bytes& source;
        uint32_t width, height, format, type;
        Samples stored;
    } cases[] = {
        {oddBayer, 3, 3, IQX_PIXEL_BAYER_RG8, IQX_IMAGE_BMP, repeated<unsigned>({200, 100, 50}, 9)},
        {oddBayer, 3, 3, IQX_PIXEL_BAYER_RG8, IQX_IMAGE_PNG, repeated<unsigned>({200, 100, 50}, 9)},
        {oddBayer, 3, 3, IQX_PIXEL_BAYER_RG8, IQX_IMAGE_TIFF_RAW_STRETCHED, {oddBayer.begin(), oddBayer.end()}},
        {oddBayer, 3, 3, IQX_PIXEL_BAYER_RG8, IQX_IMAGE_TIFF_COLOR, repeated<unsigned>({200, 100, 50}, 9)},
        {colours, 2, 1, IQX_PIXEL_RGB8, IQX_IMAGE_BMP, {1, 2, 3, 4, 5, 6}},
        {colours, 2, 1, IQX_PIXEL_BGR8, IQX_IMAGE_PNG, {3, 2, 1, 6, 5, 4}},
        {colours, 2, 1, IQX_PIXEL_BGR8, IQX_IMAGE_TIFF_RAW, {3, 2, 1, 6, 5, 4}},
        {packed, 2, 1, IQX_PIXEL_MONO12_PACKED, IQX_IMAGE_PNG, {0xAB, 0xCD}},
        {packed, 2, 1, IQX_PIXEL_MONO12_PACKED, IQX_IMAGE_TIFF_RAW, {0xAB1, 0xCD2}},
        {packed, 2, 1, IQX_PIXEL_BAYER_RG12_PACKED, IQX_IMAGE_TIFF_COLOR_STRETCHED, {0xAB10, 0xCD20}},
        {words, 2, 1, IQX_PIXEL_MONO12, IQX_IMAGE_TIFF_COLOR, {0xABC, 1}},
        {words, 2, 1, IQX_PIXEL_MONO12, IQX_IMAGE_TIFF_RAW_STRETCHED, {0xABC0, 0x10}},
        {bayer12, 2, 2, IQX_PIXEL_BAYER_RG12, IQX_IMAGE_TIFF_COLOR, repeated<unsigned>({0xF00, 0x800, 1}, 4)},
        {bayer12, 2, 2, IQX_PIXEL_BAYER_RG12, IQX_IMAGE_TIFF_COLOR_STRETCHED,
         repeated<unsigned>({0xF000, 0x8000, 16}, 4)},
    };
    for (const auto& row : cases) {
        auto param = withSource<IQX_SaveImageToFileParam>(row.source, row.width, row.height, row.format);
        param.eImageType = row.type;
        param.pImagePath = "image";
        // All cases write to the same name. Stopping at a failed save keeps the file of the case
        // before from being decoded in its place.
        ASSERT_EQ(IQX_SaveImageToFile(handle, &param), IQX_OK) << "case " << &row - cases;
        // Whatever is neither BMP nor PNG goes to the TIFF reader, so a JPEG row in the table
        // would need a branch of its own.
        const char* reader = row.type == IQX_IMAGE_BMP   ? "bmptopnm"
                             : row.type == IQX_IMAGE_PNG ? "pngtopnm"
                                                         : "tifftopnm -byrow";
        EXPECT_EQ(decodeImage(reader, "image").samples, row.stored) << "case " << &row - cases;
    }
}

TEST_F(IqxImages, SavingFailsForShortBuffersFullDisksAndClosedCameras)
{
    open();
    Bytes out(2000);
    auto toMemory = into(out, withSource<IQX_SaveImageParam>(oddBayer, 3, 3, IQX_PIXEL_BAYER_RG8));
    toMemory.eImageType = IQX_IMAGE_JPEG;
    // The quality has not been set yet, and that refusal comes before the one for the null handle.
    // Once the quality is valid, the same call reports the handle.
    EXPECT_EQ(IQX_SaveImage(nullptr, &toMemory), IQX_ERR_NOT_SUPPORTED);
    toMemory.nQuality = 100;
    EXPECT_EQ(IQX_SaveImage(nullptr, &toMemory), IQX_ERR_HANDLE);
    ASSERT_EQ(IQX_SaveImage(handle, &toMemory), IQX_OK);
    // Only the first nDataLen bytes of the 2000 are the image; the rest of the buffer must stay
    // out of the file.
    writeFile("image", std::string(out.begin(), out.begin() + toMemory.nDataLen));
    // JPEG is lossy, so the first red sample may differ from 200 by up to 2.
    EXPECT_NEAR(decodeImage("jpegtopnm", "image").samples.at(0), 200, 2);
    // One byte less than the image just produced, which pins the limit to the exact encoded
    // length.
    toMemory.nDstBufSize = toMemory.nDataLen - 1;
    EXPECT_EQ(IQX_SaveImage(handle, &toMemory), IQX_ERR_BUFFER_TOO_SMALL);

    auto toFile = withSource<IQX_SaveImageToFileParam>(oddBayer, 3, 3, IQX_PIXEL_MONO8);
    // No path has been given yet.
    EXPECT_EQ(IQX_SaveImageToFile(handle, &toFile), IQX_ERR_PARAM);
    // Linux lets this device be opened but fails writes to it for lack of space, which stands in
    // for a full disk.
    toFile.pImagePath = "/dev/full";
    EXPECT_EQ(IQX_SaveImageToFile(handle, &toFile), IQX_ERR_GENERAL);
    toFile.eImageType = 7;
    EXPECT_EQ(IQX_SaveImageToFile(handle, &toFile), IQX_ERR_NOT_SUPPORTED);
    // The image type is still the refused 7, so the answer shows that the dimensions are checked
    // before the type.
    toFile.nHeight = 0x80000000;
    EXPECT_EQ(IQX_SaveImageToFile(handle, &toFile), IQX_ERR_PARAM);

    ASSERT_EQ(IQX_Close(handle), IQX_OK);
    auto flip = into(out, withSource<IQX_FlipImageParam>(oddBayer, 3, 3, IQX_PIXEL_MONO8));
    EXPECT_EQ(IQX_FlipImage(handle, &flip), IQX_ERR_NOT_OPEN);
    EXPECT_EQ(IQX_FlipImage(nullptr, &flip), IQX_ERR_HANDLE);
    // A closed camera gives a save a different code than a flip. The block still has the buffer
    // that is one byte short, so the closed camera is reported ahead of it.
    EXPECT_EQ(IQX_SaveImage(handle, &toMemory), IQX_ERR_GENERAL);
    // The handle is closed by now, yet a null block is what each call reports: the pointer is
    // checked before the camera's state.
    EXPECT_THAT((std::vector{IQX_PixelConvert(handle, nullptr), IQX_FlipImage(handle, nullptr),
                             IQX_RotateImage(handle, nullptr), IQX_SaveImage(handle, nullptr),
                             IQX_SaveImageToFile(handle, nullptr)}),
                testing::Each(IQX_ERR_PARAM));
    EXPECT_EQ(IQX_VI_OpenRecord(nullptr, nullptr), IQX_ERR_NOT_SUPPORTED);
}

TEST_F(IqxImages, AFileThatCannotBeWrittenIsLoggedWithItsPathAndTheSystemsReason)
{
    open();
    // The reasons are the system's own texts for ENOENT and ENOSPC. The first path fails when the
    // file is created, the second when its bytes are written.
    const struct {
        const char* path;
        const char* reason;
    } cases[] = {
        {"no-such-folder/image.bmp", "No such file or directory"},
        {"/dev/full", "No space left on device"},
    };
    for (const auto& each : cases) {
        auto toFile = withSource<IQX_SaveImageToFileParam>(oddBayer, 3, 3, IQX_PIXEL_MONO8);
        toFile.eImageType = IQX_IMAGE_BMP;
        toFile.pImagePath = each.path;
        EXPECT_EQ(IQX_SaveImageToFile(handle, &toFile), IQX_ERR_GENERAL);
        EXPECT_THAT(libraryLog(), testing::HasSubstr("[" + std::string(each.path) + "]: " + each.reason));
    }
    EXPECT_THAT(libraryLog(), testing::HasSubstr("Image save failed! ErrorCode=[-101]"));
}

TEST_F(IqxImages, ARefusedSaveLogsTheFieldItsValueAndWhatItTakesOnce)
{
    open();
    Bytes out(2000), yuv(12);
    using File = IQX_SaveImageToFileParam;
    using Memory = IQX_SaveImageParam;
    // Starts from a save that names a path and a matching 3 x 3 source, then applies the case's
    // change, so that the changed fields are what the library refuses.
    const auto toFile = [&](void (*change)(File&)) {
        auto param = withSource<File>(oddBayer, 3, 3, IQX_PIXEL_MONO8);
        param.pImagePath = "image";
        change(param);
        return IQX_SaveImageToFile(handle, &param);
    };
    const auto toMemory = [&](void (*change)(Memory&)) {
        auto param = into(out, withSource<Memory>(oddBayer, 3, 3, IQX_PIXEL_MONO8));
        change(param);
        return IQX_SaveImage(handle, &param);
    };
    const std::string ofCamera = ", SerialNumber=[" + camera().config().serialNumber + "]";
    // A refusal text that ends in a line break also proves that nothing follows it, in particular
    // no serial number; the texts with ofCamera require one. Texts that stop in mid-sentence leave
    // the rest of the line open. The two calls accept different JPEG qualities, 51 to 99 for a
    // file and 1 to 100 for memory, so 100 is refused in one and 101 in the other.
    const struct {
        std::function<int()> save;
        int result;
        std::string refusal;
        // A null pointer means that the test makes no check for such a line, not that it proves
        // its absence.
        const char* partLine; ///< what the save logs beside it, if anything
    } cases[] = {
        {[&] { return toFile([](File& p) { p.eImageType = IQX_IMAGE_PNG, p.nQuality = 50; }); }, IQX_ERR_NOT_SUPPORTED,
         "The pstSaveFileParam->nQuality [50] is refused: a PNG takes 0 to 9\n", nullptr},
        {[&] { return toFile([](File& p) { p.eImageType = IQX_IMAGE_JPEG, p.nQuality = 100; }); },
         IQX_ERR_NOT_SUPPORTED, "The pstSaveFileParam->nQuality [100] is refused: a JPEG takes 51 to 99\n", nullptr},
        {[&] { return toFile([](File& p) { p.eImageType = IQX_IMAGE_JPEG, p.nQuality = 0; }); }, IQX_ERR_NOT_SUPPORTED,
         "The pstSaveFileParam->nQuality [0] is refused: a JPEG takes 51 to 99\n", nullptr},
        {[&] { return toFile([](File& p) { p.eImageType = 99; }); }, IQX_ERR_NOT_SUPPORTED,
         "The pstSaveFileParam->eImageType [99] is refused: it takes 0 to 6" + ofCamera,
         "Image save failed! ErrorCode=[-113]"},
        {[&] { return toFile([](File& p) { p.nSrcDataLen = 8; }); }, IQX_ERR_PARAM,
         "The pstSaveFileParam->nSrcDataLen [8] is refused: a 3 x 3 image of format 0x01080001 takes at least 9 "
         "bytes" +
             ofCamera,
         "Image save failed! ErrorCode=[-103]"},
        {[&] { return toFile([](File& p) { p.nHeight = 0; }); }, IQX_ERR_PARAM,
         "The pstSaveFileParam->nWidth x nHeight [3 x 0] is refused: it takes 1 to ", "Image save failed!"},
        {[&] { return toFile([](File& p) { p.ePixelFormat = 0x12345678; }); }, IQX_ERR_NOT_SUPPORTED,
         "The pstSaveFileParam->ePixelFormat [0x12345678] is refused: it takes a mono, Bayer", "Image save failed!"},
        {[&] {
             // At 2 bytes per pixel, 3 x 2 pixels take 12 bytes, just the size of yuv. The length
             // is therefore right and the odd width is the only ground for refusal.
             auto param = withSource<File>(yuv, 3, 2, IQX_PIXEL_YUV422);
             param.pImagePath = "image";
             return IQX_SaveImageToFile(handle, &param);
         },
         IQX_ERR_PARAM, "The pstSaveFileParam->nWidth [3] is refused: format 0x0210001f takes a multiple of 2",
         "Image save failed!"},
        {[&] { return toMemory([](Memory& p) { p.eImageType = IQX_IMAGE_PNG; }); }, IQX_ERR_NOT_SUPPORTED,
         "The pstSaveImageParam->eImageType [2] is refused: it takes 0 to 1\n", nullptr},
        {[&] { return toMemory([](Memory& p) { p.eImageType = IQX_IMAGE_JPEG, p.nQuality = 101; }); },
         IQX_ERR_NOT_SUPPORTED, "The pstSaveImageParam->nQuality [101] is refused: a JPEG takes 1 to 100\n", nullptr},
        {[&] { return toMemory([](Memory& p) { p.nDstBufSize = 10; }); }, IQX_ERR_BUFFER_TOO_SMALL,
         "The pstSaveImageParam->nDstBufSize [10] is refused: the encoded image takes ", "Image save failed!"},
    };
    for (const auto& each : cases) {
        // Remembering the log's length lets the counts below look at this case's lines alone.
        const size_t before = libraryLog().size();
        EXPECT_EQ(each.save(), each.result) << each.refusal;
        const std::string log = libraryLog().substr(before);
        EXPECT_EQ(countOf(log, each.refusal), 1u) << log;
        // Counting the bare phrase as well catches a second refusal in other words, which the
        // count of the full text would miss.
        EXPECT_EQ(countOf(log, "is refused"), 1u) << log;
        if (each.partLine) {
            EXPECT_EQ(countOf(log, each.partLine), 1u) << log;
        }
    }
}

// The limit is shared by the calls of a handle and starts anew with each open. Of the 8 failing
// calls in a round, flip and save in turn, the first five are logged: three flips and two saves.
// Two rounds make 10 lines, 6 of them for flips.
TEST_F(IqxImages, AClosedCameraIsLoggedFiveTimesAfterEachOpen)
{
    const auto linesWith = [](const std::string& text) {
        std::istringstream log(libraryLog());
        size_t count = 0;
        for (std::string line; std::getline(log, line);)
            count += line.find(text + " failed because of device is closed or offline! SerialNumber=[") != line.npos;
        return count;
    };
    Bytes out(9);
    auto flip = into(out, withSource<IQX_FlipImageParam>(oddBayer, 3, 3, IQX_PIXEL_MONO8));
    auto save = into(out, withSource<IQX_SaveImageParam>(oddBayer, 3, 3, IQX_PIXEL_MONO8));
    open();
    for (int opening = 0; opening < 2; ++opening) {
        ASSERT_EQ(IQX_Close(handle), IQX_OK);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(IQX_FlipImage(handle, &flip), IQX_ERR_NOT_OPEN);
            EXPECT_EQ(IQX_SaveImage(handle, &save), IQX_ERR_GENERAL);
        }
        // Opening again is what allows the next round its own five lines.
        ASSERT_EQ(IQX_Open(handle), IQX_OK);
    }
    EXPECT_EQ(linesWith("Flip image") + linesWith("Save image"), 10u);
    EXPECT_EQ(linesWith("Flip image"), 6u);
}

TEST_F(IqxImages, FlatCallsTakeAFrameFromDiscoveryToAFile)
{
    IQX_VI_DeviceInfo device{};
    // Nothing has been enumerated yet, so even index 0 is out of range.
    EXPECT_EQ(IQX_VI_Assignment(&device, 0), IQX_ERR_PARAM);
    open();
    uint32_t count = 0;
    ASSERT_TRUE(eventually([&] { return IQX_VI_EnumDevices(IQX_INTERFACE_GIGE, &count) == IQX_OK && count > 0; }));
    EXPECT_EQ(IQX_VI_Assignment(&device, -1), IQX_ERR_PARAM);
    // Cameras that earlier tests left on the process's cards are listed too; ours is listed once.
    unsigned ours = 0;
    for (uint32_t index = 0; index < count; ++index) {
        ASSERT_EQ(IQX_VI_Assignment(&device, static_cast<int>(index)), IQX_OK) << index;
        if (device.ipAddress != camera().address())
            continue;
        ++ours;
        EXPECT_EQ(device.modelName, camera().config().model);
    }
    EXPECT_EQ(ours, 1u);

    ASSERT_EQ(IQX_VI_StartGrabbing(handle), IQX_OK);
    // The marker in the reserved field shows further down that getting a frame leaves that field
    // alone.
    IQX_FrameInfo frame{.reserved = {77}};
    uint8_t* data = nullptr;
    void* frameHandle = nullptr;
    EXPECT_EQ(IQX_VI_GetFrame(handle, &frame, GenerousMs, &data, nullptr), IQX_ERR_PARAM);
    ASSERT_EQ(IQX_VI_GetFrame(handle, &frame, GenerousMs, &data, &frameHandle), IQX_OK);
    EXPECT_EQ(frame.reserved[0], 77u);

    // The call names the file itself, from the block ID, inside the given folder. This frame needs
    // neither a handle nor a conversion buffer.
    EXPECT_EQ(IQX_VI_SaveImageToBmp(nullptr, ".", &frame, &data, nullptr), IQX_OK);
    const std::string file = std::to_string(frame.blockID) + ".bmp";
    // A BMP has 54 bytes of headers, and an 8-bit one a palette of 256 entries of 4 bytes, 1024 in
    // all. BMP rows are filled up to a multiple of 4 bytes, so the sum holds only while the
    // frame's width is such a multiple.
    EXPECT_EQ(std::filesystem::file_size(file), 54 + 1024 + frame.imageSize);
    EXPECT_EQ(decodeImage("bmptopnm", file).samples, Samples(data, data + frame.imageSize));

    // The refused release leaves the frame usable for a second try with the right handle. The
    // successful one also clears the caller's data pointer, so the samples had to be compared
    // before it.
    EXPECT_EQ(IQX_VI_ReleaseFrame(handle, &frame, &data, nullptr), IQX_ERR_FRAME_HANDLE);
    EXPECT_EQ(IQX_VI_ReleaseFrame(handle, &frame, &data, frameHandle), IQX_OK);
    EXPECT_EQ(data, nullptr);
}

TEST_F(IqxImages, FlatBmpConvertsOddBayerImagesAndRefusesWhatDoesNotFit)
{
    open();
    // 27 bytes are 3 x 3 pixels of 3 bytes: no room is set aside for an additional row, unlike in
    // the conversion test at the top.
    Bytes source = oddBayer, converted(27);
    uint8_t* const data = source.data();
    IQX_FrameInfo frame{
        .blockID = 42, .imageWidth = 3, .imageHeight = 3, .imageSize = 9, .imagePixelFormat = IQX_PIXEL_BAYER_RG8};

    // A Bayer frame without a conversion buffer reports success but writes no file. The check for
    // absence must come before the next save, which creates that name.
    EXPECT_EQ(IQX_VI_SaveImageToBmp(handle, ".", &frame, &data, nullptr), IQX_OK);
    EXPECT_FALSE(std::filesystem::exists("42.bmp"));
    EXPECT_EQ(IQX_VI_SaveImageToBmp(handle, ".", &frame, &data, converted.data()), IQX_OK);
    EXPECT_EQ(decodeImage("bmptopnm", "42.bmp").samples, repeated<unsigned>({200, 100, 50}, 9));

    // A folder that does not exist also gives success; the call neither creates it nor writes
    // anything.
    EXPECT_EQ(IQX_VI_SaveImageToBmp(handle, "missing", &frame, &data, converted.data()), IQX_OK);
    EXPECT_FALSE(std::filesystem::exists("missing"));

    // The path would be 250 slashes, one more separator and the 6 characters of 42.bmp, 257 in
    // all.
    EXPECT_EQ(IQX_VI_SaveImageToBmp(handle, std::string(250, '/').c_str(), &frame, &data, nullptr), IQX_ERR_PARAM);
    // As BGR8 the same 3 x 3 frame needs 27 bytes while imageSize still says 9. The length is now
    // the ground for refusal, not the missing buffer.
    frame.imagePixelFormat = IQX_PIXEL_BGR8;
    EXPECT_EQ(IQX_VI_SaveImageToBmp(handle, ".", &frame, &data, nullptr), IQX_ERR_PARAM);
    const std::string log = libraryLog();
    EXPECT_EQ(countOf(log, "The filePath [" + std::string(250, '/') +
                               "] is refused: a file's path takes at most 255 characters, and this one has 257\n"),
              1u);
    EXPECT_EQ(countOf(log, "The LbFrame->imageSize [9] is refused: a 3 x 3 image of format 0x02180015 takes at least "
                           "27 bytes\n"),
              1u);
}

// The two formats that the flat BMP calls write as they are, whatever the handle, from rows with padding after them.
struct PaddedBmp {
    const char* call;
    int (*save)(const IQX_FrameInfo& frame, uint8_t* data);
    uint32_t format;
    // Bytes after each row except the last.
    uint32_t padding;
};

int mainSave(const IQX_FrameInfo& frame, uint8_t* data)
{
    return IQX_VI_SaveImageToBmp(nullptr, ".", &frame, &data, nullptr);
}

int grabberSave(const IQX_FrameInfo& frame, uint8_t* data)
{
    // The grabber call takes the address of a void pointer, and the address of a uint8_t pointer
    // does not convert to that, hence the extra variable.
    void* image = data;
    return IQX_FG_VI_SaveImageToBmp(nullptr, ".", &frame, &image, nullptr);
}

// Gives 12 cases: two calls, two formats and three paddings. For either format one padding makes
// the source row a multiple of 4 bytes, like a BMP row, and another does not: Mono8 rows become 4
// and 6 bytes long, BGR8 rows 10 and 12.
std::vector<PaddedBmp> paddedBmps()
{
    std::vector<PaddedBmp> all;
    for (const auto& [call, save] : {std::pair{"Main", &mainSave}, std::pair{"Grabber", &grabberSave}})
        for (const uint32_t format : {IQX_PIXEL_MONO8, IQX_PIXEL_BGR8})
            for (const uint32_t padding : {0u, 1u, 3u})
                all.push_back({call, save, format, padding});
    return all;
}

class FlatBmpOfPaddedRows : public testing::TestWithParam<PaddedBmp> {};

// Builds names such as Main_Mono8_Padding0. GoogleTest requires them to be unique and made of
// letters, digits and underscores. A format other than Mono8 is labelled BGR8, so a third one
// would need its own label.
std::string caseName(const testing::TestParamInfo<PaddedBmp>& info)
{
    const PaddedBmp& each = info.param;
    return std::string(each.call) + (each.format == IQX_PIXEL_MONO8 ? "_Mono8" : "_BGR8") + "_Padding" +
           std::to_string(each.padding);
}

INSTANTIATE_TEST_SUITE_P(, FlatBmpOfPaddedRows, testing::ValuesIn(paddedBmps()), caseName);

TEST_P(FlatBmpOfPaddedRows, TakesEachRowAfterThePaddingOfTheOneBeforeAndReadsNothingPastTheFrame)
{
    // Saves the same pixels once without padding and once with it, and expects identical files;
    // then a frame one byte too short must be refused. For BGR8 with 3 padding bytes the stride is
    // 12, so the padded frame has 2 x 12 + 9 = 33 bytes and 32 are too few.
    const PaddedBmp& each = GetParam();
    // The cases share these three names, so a file left by another case must not pass for this
    // one's.
    for (const char* earlier : {"1.bmp", "2.bmp", "3.bmp"})
        std::filesystem::remove(earlier);
    constexpr uint32_t width = 3, height = 3;
    const uint32_t pixelBytes = each.format == IQX_PIXEL_MONO8 ? 1 : 3;
    const uint32_t rowBytes = width * pixelBytes, stride = rowBytes + each.padding;

    // Pixels numbered from 1, padding 0xAA; the last row needs no padding after it.
    Bytes rows, padded;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < rowBytes; ++x)
            rows.push_back(static_cast<uint8_t>(1 + y * rowBytes + x));
        // Copies the row that the inner loop has just appended. Pixel values reach 27 at most, so
        // a padding byte of 0xAA in the output would stand out.
        padded.insert(padded.end(), rows.end() - rowBytes, rows.end());
        if (y + 1 < height)
            padded.insert(padded.end(), each.padding, 0xAA);
    }
    ASSERT_EQ(padded.size(), stride * (height - 1) + rowBytes);
    Samples shown(rows.begin(), rows.end());
    // The test on pixelBytes in the loop condition skips the swap for Mono8, which has one sample
    // per pixel.
    for (size_t i = 0; pixelBytes == 3 && i < shown.size(); i += 3)
        std::swap(shown[i], shown[i + 2]); // The decoder gives red first.

    const IQX_FrameInfo unpadded{.blockID = 1,
                                 .imageWidth = width,
                                 .imageHeight = height,
                                 .imageSize = static_cast<uint32_t>(rows.size()),
                                 .imagePixelFormat = each.format};
    ASSERT_EQ(each.save(unpadded, rows.data()), IQX_OK);
    IQX_FrameInfo frame = unpadded;
    frame.blockID = 2;
    // Counts the padding between rows but not the 5 bytes of imagePaddingY, which the buffer does
    // not contain.
    frame.imageSize = static_cast<uint32_t>(padded.size());
    frame.imagePaddingX = each.padding;
    frame.imagePaddingY = 5; // Bytes after the last row, which nothing reads.
    ASSERT_EQ(each.save(frame, padded.data()), IQX_OK);
    EXPECT_EQ(decodeImage("bmptopnm", "2.bmp").samples, shown);
    EXPECT_EQ(readFile("2.bmp"), readFile("1.bmp")) << "the padding is not in the file";

    // One byte short of the last row's last pixel, which the library must not read: the frame is refused.
    frame.blockID = 3;
    --frame.imageSize;
    // A vector of just the reported size, so that the buffer really ends where the frame says it
    // does.
    Bytes exact(padded.begin(), padded.end() - 1);
    EXPECT_EQ(each.save(frame, exact.data()), IQX_ERR_PARAM);
    EXPECT_FALSE(std::filesystem::exists("3.bmp"));
    const std::string format = each.format == IQX_PIXEL_MONO8 ? "0x01080001" : "0x02180015";
    const std::string padding =
        each.padding ? " with " + std::to_string(each.padding) + " padding bytes after each line but the last" : "";
    // The text must name the smallest accepted size, which is the length of the padded frame saved
    // above.
    EXPECT_EQ(countOf(libraryLog(), "The LbFrame->imageSize [" + std::to_string(frame.imageSize) +
                                        "] is refused: a 3 x 3 image of format " + format + padding +
                                        " takes at least " + std::to_string(padded.size()) + " bytes\n"),
              1u)
        << libraryLog();
}

TEST_F(IqxImages, FlatCallsRefuseNullPointers)
{
    open();
    IQX_FrameInfo frame{};
    Bytes pixels(4);
    uint8_t* data = pixels.data();
    // For the calls that take the address of a data pointer there are two ways to be null: the
    // address itself, or the pointer it leads to. This one serves the second.
    uint8_t* const noData = nullptr;
    uint32_t params[IQX_VI_CONVERT_PARAM_COUNT] = {};
    // Each call has one null that it must refuse, while the other pointers lead to real variables,
    // even if only as placeholders, as the cast of data does for the frame handle. The null at the
    // end of the BMP calls is the optional conversion buffer and not what is refused.
    EXPECT_THAT((std::vector{IQX_VI_EnumDevices(IQX_INTERFACE_GIGE, nullptr), IQX_VI_Assignment(nullptr, 0),
                             IQX_VI_GIGE_SetTransmissionType(handle, nullptr),
                             IQX_VI_GetEnumFeatureEntrys(handle, "TestPattern", 2, nullptr),
                             IQX_VI_GetFrame(handle, nullptr, 0, &data, reinterpret_cast<void**>(&data)),
                             IQX_VI_ReleaseFrame(handle, nullptr, &data, &frame),
                             IQX_VI_ReleaseFrame(handle, &frame, nullptr, &frame),
                             IQX_VI_PixelConvert(handle, nullptr, &data, data),
                             IQX_VI_PixelConvert(handle, params, nullptr, data),
                             IQX_VI_PixelConvert(handle, params, &noData, data),
                             IQX_VI_SaveImageToBmp(handle, nullptr, &frame, &data, nullptr),
                             IQX_VI_SaveImageToBmp(handle, ".", nullptr, &data, nullptr),
                             IQX_VI_SaveImageToBmp(handle, ".", &frame, &noData, nullptr)}),
                testing::Each(IQX_ERR_PARAM));
}

} // namespace
