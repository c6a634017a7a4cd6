/*
 * Decodes compressed camera frames into a raw image, either lossless in two halves or
 * near-lossless in stripes, as fixed at construction. A size function tells how large the image
 * buffer must be; the decode function then parses the payload's header, holds it against the
 * frame's own description, cuts the image into bands of whole lines and has them decoded in
 * parallel. The bands do not overlap, so the jobs need no lock among themselves. Finally
 * finishImage() judges whether enough lines were written and blackens the remainder. The lossless
 * size function also changes state, as it raises m_heightLimit.
 */
#include "transport/gev/decoder/GigECompress.h"

#include "log/Log.h"
#include "transport/common/FamilyLine.h"
#include "transport/contract/TLRecords.h"
#include "transport/gev/decoder/Lossless.h"
#include "transport/gev/decoder/NearStripe.h"

#include <algorithm>

namespace Korva::KRGenTL {
namespace {

constexpr uint32_t pixelBayerRG8 = 0x01080009;
constexpr uint32_t pixelRgb8 = 0x02180014;
constexpr size_t losslessHalves = 2;

// Both ends are included. `bits` counts the significant bits, not the stored ones: 0x01100003
// occupies 16 bits per pixel but gives 10.
struct FormatRange {
    uint32_t first;
    uint32_t last;
    uint32_t bits;
};

/// For each depth the mono formats, then the Bayer ones.
constexpr FormatRange unpackedFormats[] = {
    {0x01080001, 0x01080002, 8},  {0x01080008, 0x0108000B, 8},  {0x01100003, 0x01100003, 10},
    {0x0110000C, 0x0110000F, 10}, {0x01100005, 0x01100005, 12}, {0x01100010, 0x01100013, 12},
    {0x01100025, 0x01100025, 14}, {0x01100007, 0x01100007, 16}, {0x0110002E, 0x01100031, 16}};

DecodeThreads startThreads(bool nearLossless)
{
    // One thread is enough here, because the thread that calls decode() does the lower half
    // itself. The braces construct the result in place, which matters since DecodeThreads holds a
    // mutex and can be neither copied nor moved.
    if (!nearLossless)
        return {{"decodeThread"}, {"create decodeThread begin.", "decodeThread has been destroyed!"}};
    std::vector<std::string> names;
    // One thread for each stripe; the caller of decodeNear() only waits.
    for (size_t i = 0; i < NearLossless::stripeCount; ++i)
        names.push_back("decodeThread" + std::to_string(i));
    return {names, {"create decodeNearThread begin.", "decodeNearThread end."}};
}

/// 0 for a size that no frame buffer can have.
uint32_t checkedSize(uint64_t bytes, const SGigEFrameInfo& frame)
{
    // The size comes in 64 bits so that an excess is seen rather than wrapped: 70000 x 70000 gives
    // 4900000000, which is above UINT32_MAX and yields 0.
    if (bytes != 0 && bytes <= UINT32_MAX)
        return static_cast<uint32_t>(bytes);
    QX_LOG_ERROR("image size [%u x %u] is invalid!", frame.width, frame.height);
    return 0;
}

/// Cuts up to `count` lines off the front of `rest`.
MutableBytes takeLines(MutableBytes& rest, size_t count, size_t lineSize)
{
    // Never cuts a line in two. With 1000 bytes left and lines of 300, a request for 4 takes 900
    // and leaves 100. `lineSize` must not be 0.
    const MutableBytes taken = rest.first(std::min(count, rest.size() / lineSize) * lineSize);
    rest = rest.subspan(taken.size());
    return taken;
}

/// The lines are shared evenly among `pieces` halves or stripes, so no payload carries the few that are left over.
/// Those become black, since the buffer still holds an earlier frame. A frame that lacks more is no image.
bool finishImage(bool decoded, size_t written, size_t pieces, const SGigEFrameInfo& frame, MutableBytes image)
{
    const uint64_t lineSize = Gvsp::imageBytes(frame) / std::max(frame.height, 1u);
    // Fewer than `pieces` lines may be lacking. Of 1001 lines in two halves, 1000 written pass, as
    // 1000 + 2 exceeds 1001; 999 written do not.
    if (!decoded || written == 0 || written + pieces * lineSize <= Gvsp::imageBytes(frame)) {
        QX_LOG_ERROR("compressed data are short or damaged");
        return false;
    }
    // Runs to the end of the buffer passed in, which may lie beyond the end of the frame.
    std::ranges::fill(image.subspan(written), 0);
    return true;
}

} // namespace

/// A GigE Vision stream says that the tables are missing once, as it fails to read them.
const DecoderTexts DecoderTexts::gigeVision{
    .missingTables = nullptr,
    .wrongFormat = "Wrong Format",
    .losslessFramePriority = DUzEre::priorityTrace,
};

const DecoderTexts DecoderTexts::cardCamera{
    .missingTables = "Read tables error!",
    .wrongFormat = "Format is not support, format is %s\n",
    .losslessFramePriority = DUzEre::priorityInfo,
};

// m_nearLossless has to be declared before m_tables and m_threads, which are initialised from it.
// Unreadable tables do not stop the construction; decodeNearFrame() then refuses its frames.
CGigECompress::CGigECompress(uint32_t height, uint32_t mode, const DecoderTexts& texts)
    : m_texts(texts), m_configuredHeight(height), m_heightLimit(height),
      m_nearLossless(mode == SImageCompressInfo::nearLossless),
      m_tables(m_nearLossless ? NearLossless::readTables() : nullptr), m_threads(startThreads(m_nearLossless))
{}

CGigECompress::~CGigECompress()
{
    // The threads are woken to end and joined, not polled: each one that is still running is waited for once.
    const size_t waits = m_threads.stop();
    if (m_nearLossless)
        QX_LOG_TRACE("decode near error image num is %d, Cycle times is %d", m_nearErrorCount, static_cast<int>(waits));
}

bool CGigECompress::describes(uint32_t width, uint32_t height, size_t bytesPerPixel, const SGigEFrameInfo& frame,
                              size_t imageSize) const
{
    // A frame may end before its configured height while its header still names the full one: with
    // 1000 configured, a header of 1000 and a frame of 600 lines agree.
    const bool endedEarly = height == m_configuredHeight && frame.height < height;
    // Bits 16 to 23 of a pixel format hold the stored bits per pixel: 0x02180014 has 0x18, which
    // is 24 bits or 3 bytes.
    const bool sameDepth = (frame.pixelFormat >> 16 & 0xFF) == 8 * bytesPerPixel;
    // Refusing a width of 0 also keeps the line size, by which takeLines() divides, from being 0.
    // The last condition lets the callers cut the image to the frame's size without a further
    // check.
    if (width != 0 && width == frame.width && (height == frame.height || endedEarly) && sameDepth &&
        Gvsp::imageBytes(frame) <= imageSize)
        return true;
    QX_LOG_ERROR("compress header [%u x %u x %zu] does not match the frame [%u x %u, format 0x%x]", width, height,
                 bytesPerPixel, frame.width, frame.height, frame.pixelFormat);
    return false;
}

// Lossless

uint32_t CGigECompress::convertFormat2Bit(uint32_t pixelFormat)
{
    for (const FormatRange& range : unpackedFormats) {
        if (pixelFormat >= range.first && pixelFormat <= range.last)
            return range.bits;
    }
    QX_LOG_ERROR("Decode is not support format [%d]", pixelFormat);
    return 0;
}

uint32_t CGigECompress::getRealPayloadSize(Bytes payload, const SGigEFrameInfo& frame)
{
    if (payload.empty()) {
        QX_LOG_ERROR("pCompressHeader is NULL!");
        return 0;
    }
    const std::optional<Lossless::Header> header = Lossless::parseHeader(payload);
    if (!header)
        return 0;
    // An unlisted format comes back as 0 and is refused here as well, after a log line of its own.
    if (const uint32_t bits = convertFormat2Bit(header->pixelFormat); bits != 8) {
        QX_LOG_ERROR("Support 8 bit only! bit [%d]", bits);
        return 0;
    }

    const uint64_t pixels = checkedSize(uint64_t{frame.width} * frame.height, frame);
    if (pixels == 0 || frame.height <= m_heightLimit)
        return static_cast<uint32_t>(pixels);
    // Only the first frame of a new greatest height gets the additional lines, because the
    // exchange raises the limit at once. With width 100 and limit 1000, a frame of 1200 lines
    // gives 120000 + 200 * 100 = 140000, and the next one like it 120000. The limit stays raised
    // even if the size is then refused.
    const uint64_t additionalLines = frame.height - std::exchange(m_heightLimit, frame.height);
    return checkedSize(pixels + additionalLines * frame.width, frame);
}

bool CGigECompress::decode(Bytes payload, const SGigEFrameInfo& frame, uint32_t secondHalfOffset, MutableBytes image)
{
    std::optional<Lossless::Header> header = Lossless::parseHeader(payload);
    if (!header)
        return false;
    // The header of a frame that is taller than configured is not relied on for the height.
    if (frame.height > m_configuredHeight)
        header->height = frame.height;
    if (!describes(header->width, header->height, 1, frame, image.size()))
        return false;

    Bytes upperCode = header->coded;
    Bytes lowerCode;
    if (hasSecondHalf(frame)) {
        // Leaves at least one byte for the lower half once the last four bytes are taken off.
        if (secondHalfOffset == 0 || secondHalfOffset + sizeof secondHalfOffset >= upperCode.size()) {
            QX_LOG_ERROR("compress second start value [%d] is invalid!", secondHalfOffset);
            return false;
        }
        // Must precede the next line, which shortens upperCode. With 1000 coded bytes and an
        // offset of 600, the lower half is bytes 600 to 995 and the upper one 0 to 599.
        lowerCode = upperCode.first(upperCode.size() - sizeof secondHalfOffset).subspan(secondHalfOffset);
        upperCode = upperCode.first(secondHalfOffset);
    }

    MutableBytes rest = image.first(Gvsp::imageBytes(frame));
    const MutableBytes upper = takeLines(rest, header->height / 2, frame.width);
    // Takes what the upper half left over. If the header says 1000 lines and the frame has 600,
    // the upper half gets 500 and the lower one 100.
    const MutableBytes lower = takeLines(rest, lowerCode.empty() ? 0 : header->height / 2, frame.width);
    // The jobs may capture locals by reference, since run() returns only when all of them are
    // over.
    const bool decoded = m_threads.run({[&] { return Lossless::decodeHalf(*header, upperCode, upper); }},
                                       [&] { return Lossless::decodeHalf(*header, lowerCode, lower); });
    return finishImage(decoded, upper.size() + lower.size(), losslessHalves, frame, image);
}

// Near-lossless

uint32_t CGigECompress::getNearPayloadSize(const SGigEFrameInfo& frame)
{
    // Goes by the frame's description alone, without the payload, and leaves m_heightLimit as it
    // is.
    if (frame.pixelFormat == pixelRgb8 || frame.pixelFormat == pixelBayerRG8)
        return checkedSize(Gvsp::imageBytes(frame), frame);
    QX_LOG_ERROR("image format is not support. format is %d", frame.pixelFormat);
    return 0;
}

bool CGigECompress::decodeNearFrame(Bytes payload, const SGigEFrameInfo& frame, MutableBytes image)
{
    if (!m_tables) {
        logFamilyLine(DUzEre::priorityError, m_texts.missingTables);
        return false;
    }
    QX_LOG_TRACE("QX decode begin");
    if (!decodeNear(payload, frame, image)) {
        // Counts frames that failed in decoding, for the line logged at destruction; those refused
        // for want of tables are not among them.
        ++m_nearErrorCount;
        return false;
    }
    QX_LOG_TRACE("QX decode end");
    return true;
}

bool CGigECompress::decodeNear(Bytes payload, const SGigEFrameInfo& frame, MutableBytes image)
{
    using namespace NearLossless;
    const std::optional<Layout> layout = parseLayout(payload, m_texts.wrongFormat);
    if (!layout || !describes(layout->width, layout->height, bytesPerPixel(layout->format), frame, image.size()))
        return false;

    const size_t linesPerStripe = layout->height / stripeCount;
    // The smaller count keeps the stripes within the lines that the frame really has, and so
    // within the buffer that describes() has checked.
    MutableBytes rest = image.first(std::min(layout->lineCount, frame.height) * layout->lineSize());
    size_t written = 0;
    std::deque<DecodeThreads::Job> jobs;
    // When a frame ended early, `rest` runs out and the later stripes are skipped, their offsets
    // unchecked.
    for (size_t i = 0; i < stripeCount && !rest.empty(); ++i) {
        const std::optional<Bytes> coded = layout->stripe(i);
        if (!coded) {
            QX_LOG_ERROR("end offset [%u] of stripe %zu is invalid!", layout->stripeEnds[i], i);
            // Nothing has been handed to the threads yet, so the queued jobs can simply be
            // discarded.
            return false;
        }
        const MutableBytes lines = takeLines(rest, linesPerStripe, layout->lineSize());
        // `i`, `coded` and `lines` are copied because they change or end with each pass, long
        // before the job runs. The other captures outlive run().
        jobs.push_back(
            [&, i, coded, lines] { return decodeStripe(*m_tables, *layout, *coded, i * linesPerStripe, lines); });
        written += lines.size();
    }
    return finishImage(m_threads.run(std::move(jobs)), written, stripeCount, frame, image);
}

} // namespace Korva::KRGenTL
