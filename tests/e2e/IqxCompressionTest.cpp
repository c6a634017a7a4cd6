/*
 * Sends compressed frames from a simulated camera and checks that the library gives them back
 * decoded within the allowed error, or drops them when they are damaged. The fixture writes the
 * decoding tables and names their folder before a camera is opened. A frame hook then swaps each
 * image for its coded form, and the checks rebuild the same picture from the block ID, so nothing
 * has to be passed from sender to receiver. Running decoders are observed by counting threads of a
 * certain name.
 */
#include "e2e/IqxFixture.h"
#include "sim/compression/Compression.h"
#include "support/StreamPath.h"

#include <algorithm>
#include <filesystem>

using Sim::Pixel::BayerRG8;
using Sim::Pixel::Mono8;
using Sim::Pixel::RGB8;

namespace {

// Stands in `near` for exact coding. Values from 0 up are the greatest error that a sample may
// have.
constexpr int lossless = -1;

/// How the camera compresses.
struct Compression {
    const char* name;
    uint32_t pixelFormat;
    int near;
    bool chunks = false;
};

// The test library builds the name of each parameterised test from this output, so names must be
// unique and made of letters, digits or underscores.
void PrintTo(const Compression& compression, std::ostream* out)
{
    *out << compression.name;
}

size_t decodeThreadCount()
{
    // Linux keeps one folder here for each thread of the process, with the thread's name in
    // `comm`. Only the beginning is compared, as the file ends with a line break.
    return std::ranges::count_if(std::filesystem::directory_iterator("/proc/self/task"), [](const auto& task) {
        return readFile(task.path() / "comm").starts_with("decodeThread");
    });
}

class IqxCompression : public IqxTest {
protected:
    IqxCompression()
    {
        std::filesystem::create_directory("tables");
        Sim::writeDecodingTables("tables");
        setenv("QX_GENICAM_64", "tables/", 1);
    }

    void openCompressing(const Compression& compression)
    {
        // `send` and `expectRoundTrip` rely on this copy, so a camera has to be opened through
        // here before they are used.
        m_compression = compression;
        open({.extraNodes = Sim::compressionNodes(compression.near != lossless),
              .width = 160,
              .height = 120,
              .pixelFormat = compression.pixelFormat,
              .triggered = true,
              .chunks = compression.chunks});
    }

    /// Sends a compressed frame, after `spoil` has seen its coded image.
    void send(const std::function<void(Sim::Bytes&)>& spoil = [](Sim::Bytes&) {})
    {
        // The hook stays with the camera after this function returns, so it holds copies of
        // `spoil` and `near` and no references. It also works on later frames until another hook
        // replaces it.
        camera().setFrameHook([spoil, near = m_compression.near](Sim::Frame& frame) {
            const Sim::Frame picture =
                Sim::compressibleFrame(frame.width, frame.height, frame.pixelFormat, frame.blockId);
            Sim::Bytes coded =
                near == lossless ? Sim::encodeLossless(picture) : Sim::encodeNearLossless(picture, near).payload;
            // The damage is done before the image goes into the frame, so the frame itself is
            // consistent and only the decoder can object.
            spoil(coded);
            Sim::replaceImage(frame, coded);
        });
        ASSERT_TRUE(camera().sendFrames());
    }

    /// Sends a frame, and expects it to be the next one fetched, with no sample further off than allowed.
    void expectRoundTrip(uint64_t blockId)
    {
        camera().setNextBlockId(blockId);
        send();
        IQX_Frame frame;
        ASSERT_EQ(IQX_GetFrame(handle, &frame, GenerousMs), IQX_OK);
        const IQX_FrameInfo& info = frame.frameInfo;
        // The expected size is that of the decoded picture: 19200 bytes for a format of one byte
        // per pixel, 57600 for RGB8.
        const Sim::Bytes original = Sim::compressibleFrame(160, 120, m_compression.pixelFormat, blockId).payload;
        ASSERT_EQ(std::tuple(info.blockID, info.frameStatus, info.imageWidth, info.imageHeight, info.imageSize),
                  std::tuple(blockId, 0, 160, 120, original.size()));

        int greatestError = 0;
        for (size_t i = 0; i < original.size(); ++i)
            greatestError = std::max(greatestError, std::abs(frame.pData[i] - original[i]));
        // The error must equal the bound, not merely stay below it. A bound of 7 has to give 7,
        // which shows that the lossy coding was really in use; for lossless the -1 becomes 0.
        EXPECT_EQ(greatestError, std::max(m_compression.near, 0));

        if (m_compression.chunks) {
            IQX_ChunkDataInfo chunk;
            ASSERT_EQ(IQX_GetChunkDataByIndex(handle, &frame, 0, &chunk), IQX_OK);
            ASSERT_EQ(chunk.paramCnt, 1u);
            EXPECT_EQ(chunk.pParamNames[0], "ChunkFrameID Value:" + std::to_string(blockId));
        }
        EXPECT_EQ(IQX_ReleaseFrame(handle, &frame), IQX_OK);
    }

    /// The fetch ends as soon as the frame has been refused.
    void expectNoFrame(const std::string& logged)
    {
        IQX_Frame frame;
        EXPECT_EQ(IQX_GetFrame(handle, &frame, GenerousMs), IQX_ERR_NO_FRAME) << logged;
        // The message is waited for, since it may be written by another thread than the one that
        // fetches.
        EXPECT_TRUE(eventually([&] { return libraryLog().find(logged) != std::string::npos; })) << logged;
    }

private:
    Compression m_compression{};
};

struct IqxCompressedStream : IqxCompression, testing::WithParamInterface<Compression> {};

INSTANTIATE_TEST_SUITE_P(, IqxCompressedStream,
                         testing::Values(Compression{"Lossless", Mono8, lossless},
                                         Compression{"LosslessWithChunks", BayerRG8, lossless, true},
                                         Compression{"NearBayer", BayerRG8, 2}, Compression{"NearRgb", RGB8, 7},
                                         Compression{"NearWithChunks", BayerRG8, 1, true}),
                         testing::PrintToStringParamName());

TEST_P(IqxCompressedStream, FramesAreWithinTheirBoundAndHostileOnesAreDropped)
{
    const bool isLossless = GetParam().near == lossless;
    openCompressing(GetParam());
    ASSERT_EQ(IQX_SetBufferCount(handle, 2), IQX_OK);
    ASSERT_EQ(IQX_StartGrabbing(handle), IQX_OK);
    // Blocks 1 to 3 are good. The four damaged frames below take 4 to 7, which leaves 8 for the
    // last good one.
    for (uint64_t blockId = 1; blockId <= 3; ++blockId)
        expectRoundTrip(blockId);

    // Both headers have the width at byte 8 and the height at byte 12; both payloads end with a word that is checked.
    for (const size_t field : {8, 12}) {
        // Changes the two middle bytes, which are 0 in both sizes. A width of 160, or 0xA0,
        // becomes 0x7F7FA0, over eight million, in either byte order.
        send([field](Sim::Bytes& coded) { coded[field + 1] = coded[field + 2] = 0x7F; });
        expectNoFrame("does not match the frame");
    }
    send([](Sim::Bytes& coded) { coded.back() = 0x7F; });
    expectNoFrame(isLossless ? "compress second start value" : "Wrong Tail Marker");
    // Takes eight bytes out ahead of the end, so the final word stays intact and the fault has to
    // be found in the coded data.
    send([](Sim::Bytes& coded) { coded.erase(coded.end() - 48, coded.end() - 40); });
    expectNoFrame(isLossless ? "short or damaged" : "of stripe 7 is invalid");

    // More were dropped than there are buffers, and none of those was lost.
    expectRoundTrip(8);
}

TEST_F(IqxCompression, TablesAreReadAtEachStartAndWithoutThemNoFrameComes)
{
    std::filesystem::rename("tables/rx_table.dat", "aside");
    openCompressing({"", BayerRG8, 3});
    ASSERT_EQ(IQX_StartGrabbing(handle), IQX_OK);
    send();
    expectNoFrame("open dat file error! file_path is tables/rx_table.dat");

    ASSERT_EQ(IQX_StopGrabbing(handle), IQX_OK);
    std::filesystem::rename("aside", "tables/rx_table.dat");
    // The camera stays open between the two grabs, so the restored table can only have been picked
    // up by this start.
    ASSERT_EQ(IQX_StartGrabbing(handle), IQX_OK);
    expectRoundTrip(5);
    // Near-lossless decoding runs on eight threads; the next test expects a single one for
    // lossless.
    EXPECT_TRUE(eventually([] { return decodeThreadCount() == 8; }));
}

TEST_F(IqxCompression, TheDecoderEndsWithTheGrabAndItsFrameDoesNot)
{
    openCompressing({"", Mono8, lossless});
    ASSERT_EQ(IQX_StartGrabbing(handle), IQX_OK);
    send();
    // This frame is kept through the stop, a second grab and the closing of the camera. Its bytes
    // are compared only at the end, when the decoder that made them is long gone.
    IQX_Frame held;
    ASSERT_EQ(IQX_GetFrame(handle, &held, GenerousMs), IQX_OK);
    EXPECT_TRUE(eventually([] { return decodeThreadCount() == 1; }));
    ASSERT_EQ(IQX_StopGrabbing(handle), IQX_OK);
    EXPECT_TRUE(eventually([] { return decodeThreadCount() == 0; }));

    ASSERT_EQ(IQX_SetEnumFeatureSymbol(handle, "Compress", "Off"), IQX_OK);
    // The hook has to go together with the feature, or the camera would still send coded images
    // while announcing plain ones.
    camera().setFrameHook({});
    ASSERT_EQ(IQX_StartGrabbing(handle), IQX_OK);
    ASSERT_TRUE(camera().sendFrames());
    EXPECT_TRUE(grabsExactFrames(1));

    ASSERT_EQ(IQX_Close(handle), IQX_OK);
    EXPECT_EQ(Sim::Bytes(held.pData, held.pData + held.frameInfo.imageSize),
              Sim::compressibleFrame(160, 120, Mono8, held.frameInfo.blockID).payload);
    EXPECT_EQ(IQX_ReleaseFrame(handle, &held), IQX_OK);
}

TEST_F(IqxCompression, WithoutTheDriverTheGrabDoesNotStart)
{
    const OnStreamPath path(StreamPath::socket);
    openCompressing({"", Mono8, lossless});
    EXPECT_NE(IQX_StartGrabbing(handle), IQX_OK);
    // The start must fail before the camera is told to acquire, so that it does not go on sending
    // to nobody.
    EXPECT_FALSE(camera().isAcquiring());
    EXPECT_TRUE(eventually([] { return libraryLog().find("GigE driver is not installed!") != std::string::npos; }));
}

} // namespace
