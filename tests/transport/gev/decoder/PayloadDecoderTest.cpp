/*
 * Decodes compressed frames, made by the simulator's encoders or written by hand, and compares the
 * result with the image they stand for. start makes a decoder for a mode and a configured height;
 * decode puts one frame into the buffer, runs the decoder and returns the image, or nothing on
 * refusal. The decoder lives on between decode calls, so a test can see whether one frame affects
 * the next. Near-lossless decoding also needs table files in the working directory, which the
 * fixture writes before a decoder is made.
 */
#include "transport/gev/decoder/PayloadDecoder.h"
#include "transport/gev/decoder/NearLossless.h"

#include "core/LoggedLines.h"
#include "sim/Picture.h"
#include "sim/compression/Compression.h"
#include "support/Environment.h"
#include "support/LoggedLines.h"
#include "transport/common/Component.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace Korva::KRGenTL {
namespace {

using Sim::Pixel::BayerRG8;
using Sim::Pixel::Mono8;
using Sim::Pixel::RGB8;
using Image = std::optional<Sim::Bytes>;

struct FrameBuffer final : TComponent<CGevFrameBuffer> {
    FrameBuffer() : TComponent("test") {}
};

/// A way to spoil a frame whose payload is already compressed.
struct Damage {
    const char* name;
    // A plain function pointer, so the lambdas given for it cannot capture anything.
    void (*apply)(Sim::Frame&);
};

// The payload is the raw image, which doubles as the expected result of decoding.
Sim::Frame noise(uint32_t width, uint32_t height, uint32_t pixelFormat)
{
    Sim::Frame frame{.pixelFormat = pixelFormat, .width = width, .height = height};
    frame.payload = Sim::pattern(width, frame.imageSize());
    return frame;
}

// Takes the frame by value, so the caller keeps its raw image to compare with, while size and
// format go along with the coded bytes.
Sim::Frame carrying(Sim::Frame frame, const Sim::Bytes& coded)
{
    frame.payload = coded;
    return frame;
}

/// The frame's image with 0 from that line on.
Sim::Bytes blackFrom(size_t line, const Sim::Frame& frame)
{
    Sim::Bytes image = frame.payload;
    // Works on a raw payload only, since the offset follows from the payload's size over the
    // height. The line may equal the height, and then nothing is blackened.
    std::fill(image.begin() + line * image.size() / frame.height, image.end(), 0);
    return image;
}

// Swaps the bytes and then stores them big-endian, which leaves them little-endian, as the
// lossless header and the payload's last word are.
void setLittle(Sim::Frame& frame, size_t offset, uint32_t value)
{
    Sim::setBig(frame.payload, offset, 4, __builtin_bswap32(value));
}

class Decoder : public testing::Test {
protected:
    void start(uint32_t mode, uint32_t height, const DecoderTexts& texts = DecoderTexts::gigeVision)
    {
        settings = {.enabled = 1, .height = height, .mode = mode};
        decoder = makePayloadDecoder(settings, texts);
    }

    /// Decodes into a buffer that is full of old pixels, and that by default has not a byte to spare.
    Image decode(const Sim::Frame& frame, std::optional<size_t> bufferSize = {})
    {
        buffer.setCompressInfo(settings);
        // At most 1 MiB by default, so a frame that claims a vast size does not make the test
        // itself allocate it.
        buffer.allocDataMem(static_cast<uint32_t>(bufferSize.value_or(std::min<size_t>(frame.imageSize(), 1 << 20))));
        std::ranges::fill(buffer.getDataMem(), 0xEE);
        Sim::Bytes payload = frame.payload;
        buffer.setFrameInfo({.payloadType = frame.payloadType,
                             .size = static_cast<uint32_t>(payload.size()),
                             .width = frame.width,
                             .height = frame.height,
                             .pixelFormat = frame.pixelFormat});
        uint8_t* data = nullptr;
        uint32_t size = 0;
        // A refusal may come from the decoding or from the buffer afterwards; both give an empty
        // result.
        if (!decoder->decode(buffer, payload) || !buffer.getImageBuffer(data) || !buffer.getImageSize(size))
            return std::nullopt;
        // Copied out, because the next call fills the same buffer again.
        return Sim::Bytes(data, data + size);
    }

    /// Each damaged frame is refused without the buffer growing much, and leaves the decoder able to go on.
    void expectRefused(const Sim::Frame& sound, std::span<const Damage> damages)
    {
        const Image image = decode(sound);
        ASSERT_TRUE(image);
        for (const Damage& damage : damages) {
            // A fresh copy for each damage, so that they do not add up and each is refused on its
            // own account.
            Sim::Frame frame = sound;
            damage.apply(frame);
            EXPECT_FALSE(decode(frame)) << damage.name;
            EXPECT_LE(buffer.getDataMemSize(), 1u << 20) << damage.name;
            // Comparing after each refusal ties any lasting harm to the damage that caused it.
            EXPECT_EQ(decode(sound), image) << "after " << damage.name;
        }
    }

    SImageCompressInfo settings;
    std::unique_ptr<IPayloadDecoder> decoder;
    FrameBuffer buffer;
};

TEST_F(Decoder, IsMadeOnlyForCompressionInAKnownMode)
{
    EXPECT_FALSE(makePayloadDecoder({.enabled = 0}));
    EXPECT_FALSE(makePayloadDecoder({.enabled = 1, .mode = 2}));
}

// Lossless

using LosslessDecoder = Decoder;

TEST_F(LosslessDecoder, ReadsAPayloadWorkedOutByHand)
{
    // Lines 0 and 1: k = 8, then steps 69 and 129 with low bits 1 and 0; steps 64 and 128 with low bits 0 and 1.
    // Line 2: k = 3, a = -1, then e = 2 and e = -3, so its steps are 72 and 127, with low bits 0 and 1.
    const Sim::Bytes half = {0x80, 0x0A, 0x2A, 0x04, 0x80, 0x02, 0x06, 0x00, 0x3A, 0x5E, 0x00, 0x00};
    Sim::Bytes coded = {0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 6, 0, 0, 0, 1, 0, 8, 1, 0, 0, 0, 0, 2, 0, 0, 0};
    for (const Sim::Bytes& piece : {half, half, Sim::Bytes{12, 0, 0, 0}})
        coded.insert(coded.end(), piece.begin(), piece.end());

    start(SImageCompressInfo::lossless, 6);
    EXPECT_EQ(decode({.pixelFormat = Mono8, .width = 2, .height = 6, .payload = coded}),
              (Sim::Bytes{11, 12, 0, 1, 16, 15, 11, 12, 0, 1, 16, 15}));
}

TEST_F(LosslessDecoder, IsExact)
{
    // Ten flat lines, then pixels between 100 and 103, so that the differences are tiny where
    // those of the noise are large.
    Sim::Frame faint = noise(64, 20, Mono8);
    for (size_t i = 0; i < faint.payload.size(); ++i)
        faint.payload[i] = static_cast<uint8_t>(i < 640 ? 77 : 100 + faint.payload[i] % 4);

    for (const Sim::Frame& frame : {noise(64, 16, Mono8), noise(37, 4, BayerRG8), noise(1, 6, Mono8), faint,
                                    Sim::compressibleFrame(322, 50, Mono8)}) {
        start(SImageCompressInfo::lossless, frame.height);
        // The second value is a bit width: 12 must still pass here, while 13 is refused among the
        // damages below. Groups of 1024 are wider than any of these frames.
        for (const Sim::LosslessOptions options : {Sim::LosslessOptions{1}, {2}, {16}, {8, 12}, {1024}}) {
            EXPECT_EQ(decode(carrying(frame, Sim::encodeLossless(frame, options))), frame.payload)
                << frame.width << " wide, groups of " << options.groupSize;
        }
    }
}

TEST_F(LosslessDecoder, OnlyAnOddLastLineMayBeMissing)
{
    struct Case {
        uint32_t height, headerHeight, configuredHeight, linesCarried;
    };
    // The first half has room for half of the header's lines. With 11 lines under a header of 20,
    // ten lie in the first half and the eleventh is left black; under a header of 11 the halves
    // carry 5 each, which again makes 10.
    for (const Case& each : {Case{11, 11, 11, 10}, {8, 20, 20, 8}, {11, 20, 20, 10}, {12, 20, 20, 12}}) {
        const Sim::Frame frame = noise(24, each.height, Mono8);
        start(SImageCompressInfo::lossless, each.configuredHeight);
        EXPECT_EQ(decode(carrying(frame, Sim::encodeLossless(frame, {.configuredHeight = each.headerHeight}))),
                  blackFrom(each.linesCarried, frame))
            << each.height << " lines under a header of " << each.headerHeight;
    }

    // Too short to have a second half, yet by its header only four of its lines are in the first.
    const Sim::Frame halved = noise(24, 8, Mono8);
    start(SImageCompressInfo::lossless, 20);
    EXPECT_FALSE(decode(carrying(halved, Sim::encodeLossless(halved))));
}

TEST_F(LosslessDecoder, ATallerFrameEnlargesItsBuffer)
{
    const Sim::Frame frame = noise(16, 12, Mono8);
    Sim::Frame sent = carrying(frame, Sim::encodeLossless(frame));
    // The header now claims 8 lines, while the frame's own description still says 12.
    setLittle(sent, 12, 8);
    start(SImageCompressInfo::lossless, 8);

    Sim::Bytes withSpareLines = frame.payload;
    withSpareLines.resize(16 * (12 + 4));
    // The buffer begins with room for 8 lines and grows to 16. The four lines to spare must be 0,
    // not what the memory held.
    EXPECT_EQ(decode(sent, 16 * 8), withSpareLines);
    EXPECT_EQ(buffer.getDataMemSize(), withSpareLines.size());
    // The same frame gives exactly its 12 lines the second time, so the decoder carries something
    // over from one frame to the next.
    EXPECT_EQ(decode(sent, 16 * 8), frame.payload);
}

TEST_F(LosslessDecoder, RefusesDamagedFrames)
{
    // The last word places the second half, which is why many damages write at size - 4. Where
    // f.width is set as well, leader and header agree and only the size is left to refuse: 2^27 *
    // 16 is 2^31 bytes, and (2^28 + 1) * 16 would wrap to 16 in 32 bits.
    const Damage damages[] = {
        {"a wider header", [](Sim::Frame& f) { setLittle(f, 8, 4096); }},
        {"a narrower header", [](Sim::Frame& f) { setLittle(f, 8, 16); }},
        {"a taller header", [](Sim::Frame& f) { setLittle(f, 12, 4096); }},
        {"a lower header", [](Sim::Frame& f) { setLittle(f, 12, 8); }},
        {"ten bits", [](Sim::Frame& f) { setLittle(f, 16, Sim::Pixel::Mono10); }},
        {"an unknown format", [](Sim::Frame& f) { setLittle(f, 16, 0x01080003); }},
        {"groups of 0", [](Sim::Frame& f) { setLittle(f, 24, 0); }},
        {"a bit width of 13",
         [](Sim::Frame& f) {
             f.payload = Sim::encodeLossless(noise(32, 16, Mono8), {16, 13});
         }},
        {"no second half", [](Sim::Frame& f) { setLittle(f, f.payload.size() - 4, 0); }},
        {"an early second half", [](Sim::Frame& f) { setLittle(f, f.payload.size() - 4, 40); }},
        {"a second half at the end", [](Sim::Frame& f) { setLittle(f, f.payload.size() - 4, f.payload.size() - 29); }},
        {"a second half far away", [](Sim::Frame& f) { setLittle(f, f.payload.size() - 4, ~0u); }},
        {"a short second half", [](Sim::Frame& f) { f.payload.erase(f.payload.end() - 8, f.payload.end() - 4); }},
        {"half a header", [](Sim::Frame& f) { f.payload.resize(27); }},
        {"no payload", [](Sim::Frame& f) { f.payload.clear(); }},
        {"a deeper leader", [](Sim::Frame& f) { f.pixelFormat = RGB8; }},
        {"no width", [](Sim::Frame& f) { setLittle(f, 8, f.width = 0); }},
        {"a vast image", [](Sim::Frame& f) { setLittle(f, 8, f.width = 1 << 27); }},
        {"a size that wraps", [](Sim::Frame& f) { setLittle(f, 8, f.width = (1 << 28) + 1); }},
        {"chunks without tags", [](Sim::Frame& f) { f.payloadType = Sim::PayloadType::ImageWithChunks; }},
    };
    const Sim::Frame frame = noise(32, 16, Mono8);
    start(SImageCompressInfo::lossless, frame.height);
    expectRefused(carrying(frame, Sim::encodeLossless(frame)), damages);
}

// Near-lossless

class NearDecoder : public Decoder {
protected:
    // The tables go to the working directory and the variable is cleared, so the decoder reads
    // these and not a set that the environment points to. Both have to happen before start makes a
    // decoder.
    NearDecoder()
    {
        Sim::writeDecodingTables(".");
        unsetenv("QX_GENICAM_64");
    }

    // Hides the base's start, which stays reachable by its full name for another mode or other
    // texts.
    void start(uint32_t height) { Decoder::start(SImageCompressInfo::nearLossless, height); }

    // With a NEAR of 0 no error is allowed, so decoding has to give back the raw image.
    static Sim::Frame encoded(const Sim::Frame& frame)
    {
        return carrying(frame, Sim::encodeNearLossless(frame, 0).payload);
    }
};

TEST_F(NearDecoder, ReadsAPayloadWorkedOutByHand)
{
    // With k = 2: "1 10" is 2, an error of 1; "01 10" is 3; "1 01" is -1; twelve zeros, a one and 199 are 100.
    Sim::Writer out;
    // Magic, width 4, height 8, seven letters of format and a NEAR of 0 make a header of 24 bytes.
    out.u64(0x40534B4F4C4D4152).u32(4).u32(8).u32(0x62617965).u16(0x7238).u8(' ').u8(0); // "@SKOLMAR", "bayer8 "
    Sim::Writer ends;
    Sim::Writer image;
    for (unsigned stripe = 1; stripe <= 8; ++stripe) {
        // In bits: 110, 0110, 101, twelve 0, a 1, 11000111 and one bit to spare. Each stripe holds
        // one line and starts afresh, so the same word gives the same line eight times; the error
        // of -1 comes out as 255.
        out.u32(0xCD40038F);
        // The ends are running totals from the start of the first stripe: 4, 8 and so on up to 32.
        ends.u32(4 * stripe);
        image.u8(1).u8(3).u8(255).u8(100);
    }
    // The tail is the eight ends, the line count and the closing marker. A count of 1000 is more
    // than the image has, and still just its 8 lines are decoded.
    out.bytes(ends.take()).u32(1000).u32(0xFF777978);

    start(8);
    EXPECT_EQ(decode({.pixelFormat = BayerRG8, .width = 4, .height = 8, .payload = out.take()}), image.take());
}

TEST_F(NearDecoder, StaysWithinEveryBound)
{
    // With 21 lines in each, every other stripe begins on an odd line.
    start(168);
    for (const uint32_t pixelFormat : {BayerRG8, RGB8}) {
        const Sim::Frame frame = Sim::compressibleFrame(pixelFormat == RGB8 ? 50 : 150, 168, pixelFormat);
        for (int near = 0; near < 8; ++near) {
            SCOPED_TRACE(testing::Message() << "format " << std::hex << pixelFormat << ", NEAR " << near);
            const Sim::NearEncoding coded = Sim::encodeNearLossless(frame, near);
            // The comparison means little unless the encoder took these paths: skip bits of both
            // values, and escapes, which may be absent only above a NEAR of 4.
            ASSERT_TRUE(coded.skipBitsSet > 0 && coded.skipBitsClear > 0 && (coded.escapes > 0 || near > 4));
            const Image image = decode(carrying(frame, coded.payload));
            ASSERT_EQ(image, coded.reconstruction);
            // The pixels are taken as int, so that a negative difference does not wrap before its
            // size is measured.
            EXPECT_TRUE(
                std::ranges::equal(*image, frame.payload, [&](int a, int b) { return std::abs(a - b) <= near; }));
        }
    }
}

TEST_F(NearDecoder, FollowsTheEncoderThroughNoiseOfAnyShape)
{
    struct Case {
        uint32_t width, height, configuredHeight;
    };
    // Lines around the length of the update delay; an odd column; lines left over; a frame that ended early.
    for (const Case& each :
         {Case{2, 64, 64}, {22, 64, 64}, {24, 64, 64}, {26, 64, 64}, {301, 40, 40}, {40, 31, 31}, {40, 19, 64}}) {
        start(each.configuredHeight);
        for (const auto& [pixelFormat, near] : {std::pair(BayerRG8, 0), {BayerRG8, 5}, {RGB8, 0}, {RGB8, 2}}) {
            const Sim::Frame frame = noise(each.width, each.height, pixelFormat);
            const Sim::NearEncoding coded = Sim::encodeNearLossless(frame, near, each.configuredHeight);
            // Asks for a buffer of one byte, so the decoder has to make the room itself.
            EXPECT_EQ(decode(carrying(frame, coded.payload), 1), coded.reconstruction)
                << each.width << " x " << each.height << ", format " << pixelFormat << ", NEAR " << near;
        }
    }
}

TEST_F(NearDecoder, DecodesOnlyTheLinesThatTheTailCounts)
{
    const Sim::Frame frame = Sim::compressibleFrame(32, 32, RGB8);
    Sim::Frame sent = encoded(frame);
    // The line count sits 8 bytes before the end. The 32 lines make eight stripes of 4, and fewer
    // than eight lines may be left over: with 25 the last 7 are black, with 24 the frame is
    // refused.
    Sim::setBig(sent.payload, sent.payload.size() - 8, 4, 25);
    start(32);
    EXPECT_EQ(decode(sent), blackFrom(25, frame));

    Sim::setBig(sent.payload, sent.payload.size() - 8, 4, 24);
    EXPECT_FALSE(decode(sent)) << "eight lines are no remainder";
}

TEST_F(NearDecoder, RefusesDamagedFrames)
{
    // Shifts the place where a stripe ends; the eight ends open the tail's 40 bytes. It is static
    // so that the lambdas below can use it without a capture, and a negative distance works
    // because the sum is cut to 32 bits.
    static constexpr auto moveEnd = [](Sim::Frame& f, size_t stripe, int64_t distance) {
        const size_t offset = f.payload.size() - 40 + 4 * stripe;
        Sim::setBig(f.payload, offset, 4, Sim::get32(f.payload, offset) + distance);
    };
    // Header and tail take 24 + 40 = 64 bytes, so 63 leave no room. The word at size - 28 is the
    // end of the fourth stripe, and 0 puts it before that stripe's start. The vast image has the
    // same width in leader and header, so the size alone must refuse it.
    const Damage damages[] = {
        {"the magic", [](Sim::Frame& f) { f.payload[7] = 'S'; }},
        {"a wider header", [](Sim::Frame& f) { Sim::setBig(f.payload, 8, 4, 4096); }},
        {"a narrower header", [](Sim::Frame& f) { Sim::setBig(f.payload, 8, 4, 2); }},
        {"a taller header", [](Sim::Frame& f) { Sim::setBig(f.payload, 12, 4, 4096); }},
        {"a lower header", [](Sim::Frame& f) { Sim::setBig(f.payload, 12, 4, 8); }},
        {"the format text", [](Sim::Frame& f) { f.payload[22] = '0'; }},
        {"RGB under a Bayer leader", [](Sim::Frame& f) { f.payload = encoded(noise(32, 16, RGB8)).payload; }},
        {"Bayer under an RGB leader", [](Sim::Frame& f) { f.pixelFormat = RGB8; }},
        {"a mono leader", [](Sim::Frame& f) { f.pixelFormat = Mono8; }},
        {"NEAR 8", [](Sim::Frame& f) { f.payload[23] = 8; }},
        {"the tail marker", [](Sim::Frame& f) { f.payload.back() = 0; }},
        {"no lines", [](Sim::Frame& f) { Sim::setBig(f.payload, f.payload.size() - 8, 4, 0); }},
        {"a stripe that ends before it begins",
         [](Sim::Frame& f) { Sim::setBig(f.payload, f.payload.size() - 28, 4, 0); }},
        {"a stripe that reaches into the tail", [](Sim::Frame& f) { moveEnd(f, 7, 1); }},
        {"a short stripe", [](Sim::Frame& f) { moveEnd(f, 7, -4); }},
        {"no room for a tail", [](Sim::Frame& f) { f.payload.resize(63); }},
        {"a vast image", [](Sim::Frame& f) { Sim::setBig(f.payload, 8, 4, f.width = 1 << 27); }},
    };
    start(16);
    expectRefused(encoded(noise(32, 16, BayerRG8)), damages);
}

TEST_F(NearDecoder, DecodesNothingWithoutSoundTables)
{
    const Sim::Frame frame = encoded(Sim::compressibleFrame(64, 32, BayerRG8));
    // Makes a new decoder each time, so that the tables are read again as they are now on disk.
    const auto decodes = [&] {
        start(frame.height);
        return decode(frame).has_value();
    };
    for (const std::string table : {"gradient", "errval", "px", "rx", "stats", "zero_num"}) {
        const std::string path = table + "_table.dat";
        const std::string content = readFile(path);
        std::filesystem::remove(path);
        EXPECT_FALSE(decodes()) << "without " << path;
        writeFile(path, content.substr(1));
        EXPECT_FALSE(decodes()) << "with a short " << path;
        // For these two only a missing and a short file are tried.
        if (table != "px" && table != "rx") {
            writeFile(path, std::string(content.size(), '\x7F'));
            EXPECT_FALSE(decodes()) << "with wild values in " << path;
        }
        // Put back before the next table is tried, or that one's refusals would prove nothing.
        writeFile(path, content);
    }
    // With all tables restored the same frame decodes, so the refusals came from the files.
    EXPECT_TRUE(decodes());
}

// The last line comes once the threads have ended, with the images that failed and the threads that were waited for.
TEST_F(NearDecoder, EndsWithTheCountsOfItsFailedImagesAndOfTheThreadsThatItWaitedFor)
{
    const Sim::Frame sound = encoded(noise(32, 16, BayerRG8));
    Sim::Frame damaged = sound;
    damaged.payload.back() = 0;
    start(sound.height);
    EXPECT_FALSE(decode(damaged));
    EXPECT_TRUE(decode(sound));
    EXPECT_FALSE(decode(damaged));
    // Catches only what is logged while the decoder is destroyed, which is when its threads end;
    // messages from the three images are not in it.
    const std::string log = logWhile(800, [&] { decoder.reset(); });

    // A thread that had yet to begin may begin now, just before it ends.
    std::vector<std::string> endings;
    for (const std::string& line : said(loggedLines(log, "decode")))
        if (!line.ends_with("begin."))
            endings.push_back(line);
    std::vector<std::string> expected(NearLossless::stripeCount, "info decodeNearThread end.");
    // Two of the three images were damaged, and the threads waited for are one for each of the 8
    // stripes.
    expected.push_back("trace decode near error image num is 2, Cycle times is 8");
    EXPECT_EQ(endings, expected) << log;
}

// A camera behind a GigE card describes each lossless frame at information level, where a GigE Vision stream traces
// it; and says for each image that the tables are missing, where a GigE Vision stream said it once as it read them.
TEST_F(NearDecoder, EachWayToTheCameraTellsItsFramesInItsOwnWordsAndLevels)
{
    const struct {
        const char* name;
        const DecoderTexts& texts;
        const char* frameLevel;
        std::vector<std::string> missingTables; ///< what an image without tables gives
    } ways[] = {
        {"GigE Vision", DecoderTexts::gigeVision, "trace ", {}},
        {"a GigE card's camera", DecoderTexts::cardCamera, "info ", {"error Read tables error!"}},
    };
    const Sim::Frame lossless = noise(32, 16, Mono8);
    const Sim::Frame near = encoded(Sim::compressibleFrame(64, 32, BayerRG8));
    // Read before the file is removed, so that it can be written back for the second way.
    const std::string px = readFile("px_table.dat");
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        Decoder::start(SImageCompressInfo::lossless, lossless.height, way.texts);
        const std::string log =
            logWhile(800, [&] { EXPECT_TRUE(decode(carrying(lossless, Sim::encodeLossless(lossless)))); });
        const std::vector<std::string> described = said(loggedLines(log, "blockId : "));
        ASSERT_EQ(described.size(), 1u) << log;
        EXPECT_TRUE(described[0].starts_with(way.frameLevel)) << described[0];

        std::filesystem::remove("px_table.dat");
        // Made outside logWhile, so what is said while the tables are read stays out of the log,
        // and only the image's own messages are compared.
        Decoder::start(SImageCompressInfo::nearLossless, near.height, way.texts);
        const std::string withoutTables = logWhile(800, [&] { EXPECT_FALSE(decode(near)); });
        // Restored before the check, so the second way starts with all tables in place whatever
        // the outcome.
        writeFile("px_table.dat", px);
        EXPECT_EQ(said(loggedLines(withoutTables, "tables")), way.missingTables);
    }
}

} // namespace
} // namespace Korva::KRGenTL
