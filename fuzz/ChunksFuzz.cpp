// Reads the input as a payload with chunks, in the frame buffer and in the node map, or as event records. Every part
// must lie within the payload, and a feature must show the bytes that the frame buffer finds for it.

#include "Fuzz.h"
#include "foundation/utils/ByteWriter.h"
#include "genapi/GenApi.h"
#include "log/Log.h"
#include "transport/common/Component.h"
#include "transport/gev/GevFrameBuffer.h"

#include <algorithm>

using namespace Korva;
using namespace Korva::KRGenTL;
using namespace GenApi;

namespace {

using Payload = std::vector<uint8_t>;

struct FrameBuffer final : TComponent<CGevFrameBuffer> {
    FrameBuffer() : TComponent("fuzz") {}
};

// A part that starts before the whole gives a negative distance, which wraps to a huge offset and
// fails the first test. The size is compared with what is left, since offset + size could
// overflow: in 10 bytes, a part at offset 6 may have at most 4.
void requireWithin(Bytes whole, const uint8_t* part, size_t size)
{
    const size_t offset = static_cast<size_t>(part - whole.data());
    require(offset <= whole.size() && size <= whole.size() - offset);
}

void checkFrameBuffer(Payload& payload, const SGigEFrameInfo& info, bool inDriverMemory, bool compressed)
{
    FrameBuffer frame;
    frame.setCompressInfo({.enabled = compressed});
    frame.allocDataMem(static_cast<uint32_t>(payload.size()));
    std::ranges::copy(payload, frame.getDataMem().begin());
    // The frame's own memory has been filled by now; here the frame is given the payload itself
    // instead. If both flags are set, compressed wins and this step is skipped.
    if (inDriverMemory && !compressed)
        frame.setDataMem(payload);
    frame.setFrameInfo(info);

    uint32_t secondHalfOffset = 0;
    // A payload that the parser refuses is a valid outcome, with nothing further to check.
    if (compressed ? !frame.parserChunkOfCompress(payload, info.size, 8, secondHalfOffset) : !frame.parserChunk())
        return;

    // The parts come last first, and do not overlap.
    Bytes unclaimed = compressed ? payload : frame.getDataMem();
    SPayloadPart part;
    for (uint32_t index = 0; frame.getChunkDataByIndex(index, part); ++index) {
        requireWithin(unclaimed, part.data, part.length);
        // Cutting at the part's start enforces both order and separation. In 100 bytes, a part at
        // 80 with length 12 leaves bytes 0 to 79 for the next one. The cut is valid because
        // requireWithin() has just checked the offset.
        unclaimed = unclaimed.first(static_cast<size_t>(part.data - unclaimed.data()));
    }

    uint8_t* image = nullptr;
    uint32_t imageSize = 0;
    // Having no image is no error. The image of a compressed payload is not checked against the
    // data memory.
    if (frame.getImageBuffer(image) && frame.getImageSize(imageSize) && !compressed)
        requireWithin(frame.getDataMem(), image, imageSize);
}

/// A word in a chunk or an event.
struct Feature {
    const char* name;
    const char* port;
    uint32_t id;
    int address; ///< negative: from the end
};

// The addresses cover a chunk's start, an odd offset and its end. "Inner" reads bytes 5 to 8, so
// its chunk needs at least 9 bytes to have a value.
constexpr Feature chunkFeatures[] = {
    {"First", "ChunkID", 1, 0}, {"Inner", "ChunkID", 2, 5}, {"Last", "ChunkID", 3, -4}};
constexpr Feature eventFeatures[] = {{"Time", "EventID", 1, 12}, {"Data", "EventID", 2, 16}, {"End", "EventID", 3, -4}};

// Each feature gets a port of its own, bound to one chunk or event id, and a register of four
// big-endian bytes behind it. "First" becomes the register First at address 0 of FirstPort, whose
// ChunkID is 1.
std::string describe(const Feature& feature)
{
    const std::string name = feature.name;
    const std::string port = feature.port;
    return "<Port Name='" + name + "Port'><" + port + ">" + std::to_string(feature.id) + "</" + port + "></Port>" +
           "<IntReg Name='" + name + "'><Address>" + std::to_string(feature.address) +
           "</Address><Length>4</Length><Endianess>BigEndian</Endianess><pPort>" + name + "Port</pPort></IntReg>";
}

void load(CNodeMapRef& map, std::span<const Feature> features)
{
    std::string xml = "<RegisterDescription SchemaMajorVersion='1' SchemaMinorVersion='1'>";
    for (const Feature& feature : features)
        xml += describe(feature);
    map._LoadXMLFromString(xml + "</RegisterDescription>");
}

// Turns a GenericException into false, since a refusal is an expected answer here. Any other
// exception passes through and ends the run.
bool succeeds(auto action)
{
    try {
        action();
        return true;
    } catch (const GenericException&) {
        return false;
    }
}

std::optional<uint32_t> valueOf(CNodeMapRef& map, const Feature& feature)
{
    std::optional<uint32_t> value;
    // If the node cannot be read, GetValue() throws before the assignment, so the value stays
    // empty.
    succeeds([&] { value = static_cast<uint32_t>(dynamic_cast<IInteger&>(*map._GetNode(feature.name)).GetValue()); });
    return value;
}

std::optional<uint32_t> wordAt(Bytes chunk, int address)
{
    ByteReader in(chunk);
    // In a chunk of 10 bytes, address -4 skips 6 and reads bytes 6 to 9. In a chunk of 2 it gives
    // -2, which becomes a huge skip, so the reader overruns and there is no word.
    in.skip(static_cast<size_t>(address < 0 ? std::ssize(chunk) + address : address));
    const uint32_t word = in.be32();
    return in.overran() ? std::nullopt : std::optional(word);
}

void checkChunkFeatures(Payload& payload)
{
    CNodeMapRef map;
    load(map, chunkFeatures);
    // What an earlier payload left must not show.
    succeeds([&] { CChunkAdapterU3V(map).AttachBuffer(payload.data(), std::ssize(payload)); });
    const bool attached = succeeds([&] { CChunkAdapterGEV(map).AttachBuffer(payload.data(), std::ssize(payload)); });

    std::vector<Gvsp::ChunkPart> parts;
    // walkChunks() serves as the reference: both must accept or refuse the same payload, and its
    // parts give the expected values below. An empty payload is exempt from the comparison.
    require(payload.empty() || attached == Gvsp::walkChunks(payload, Gvsp::PayloadType::ChunkData, parts));
    for (const Feature& feature : chunkFeatures) {
        // If an id occurs more than once, the first entry in parts is the one that the feature has
        // to show.
        const auto part = std::ranges::find(parts, feature.id, &Gvsp::ChunkPart::id);
        const bool present = attached && part != parts.end();
        // Equality also covers absence: a missing chunk, or one too short for the word, must leave
        // the feature without a value. A value left by the earlier attachment would fail here.
        require(valueOf(map, feature) == (present ? wordAt(part->data, feature.address) : std::nullopt));
    }
}

void checkEventFeatures(const Payload& records)
{
    CNodeMapRef map;
    load(map, eventFeatures);
    const bool delivered =
        succeeds([&] { CEventAdapterGEV(map).DeliverMessage(records.data(), static_cast<uint32_t>(records.size())); });
    for (const Feature& feature : eventFeatures) {
        // A feature without a value passes. One with a value needs an accepted delivery, and its
        // four bytes must occur somewhere in the records; their exact place is not checked.
        if (const auto value = valueOf(map, feature)) {
            const Payload word = ByteWriter().be32(*value).take();
            require(delivered &&
                    std::search(records.begin(), records.end(), word.begin(), word.end()) != records.end());
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Writing a line for each bad tag would take most of the time.
    DUzEre::setLogLevel(DUzEre::Zovaze_zuder, 0);

    enum : uint8_t { Events = 1, InDriverMemory = 2, Compressed = 4 };
    ByteReader in(data, size);
    const uint8_t flags = in.u8();
    // Initializers in braces run from left to right, so the reads take the input's bytes in the
    // order written here.
    SGigEFrameInfo info{.payloadType = in.be16(), .width = in.be32(), .height = in.be32(), .pixelFormat = in.be32()};
    const size_t beyondFrame = in.u8();
    Payload payload(in.rest().begin(), in.rest().end());
    // The frame may claim less than the payload holds: 20 bytes with 5 beyond give 15. The minimum
    // keeps 50 beyond from wrapping below zero; the size is then 0.
    info.size = static_cast<uint32_t>(payload.size() - std::min(beyondFrame, payload.size()));

    if (flags & Events) {
        checkEventFeatures(payload);
    } else {
        checkFrameBuffer(payload, info, flags & InDriverMemory, flags & Compressed);
        checkChunkFeatures(payload);
    }
    return 0;
}
