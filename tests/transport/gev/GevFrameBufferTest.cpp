/*
 * Builds payloads whose chunks are each followed by a tag of id and length, and checks which
 * parts, image and data length a frame finds in them. A frame is first given memory and a
 * description, then parsed, and only then asked for its parts. The tests cover payloads parsed in
 * place, images decoded from a compressed part, and memory that a driver lends. Results are
 * compared as text with offsets from a base pointer, so a part in the wrong place shows as a wrong
 * number.
 */
#include "transport/gev/GevFrameBuffer.h"

#include "foundation/utils/ByteWriter.h"
#include "transport/common/Component.h"

#include <gtest/gtest.h>

namespace Korva::KRGenTL {
namespace {

using Payload = std::vector<uint8_t>;

constexpr uint32_t imageId = 0x617D18DB;

// A chunk as it is laid out in a payload. The claimed size lets the tag lie about the bytes before
// it; left empty, the tag tells the true size.
struct Chunk {
    uint32_t id;
    uint32_t size;
    std::optional<uint32_t> claimedSize = {};
    uint8_t fill = 0x11;
};

// The stray bytes come first, where no tag accounts for them. Two chunks of 16 and 4 bytes make 16
// + 8 + 4 + 8 = 36 bytes, with the second chunk's data at offset 24.
Payload payloadOf(std::initializer_list<Chunk> chunks, size_t strayBytes = 0)
{
    ByteWriter out;
    out.zeros(strayBytes);
    for (const Chunk& chunk : chunks)
        out.bytes(Payload(chunk.size, chunk.fill)).be32(chunk.id).be32(chunk.claimedSize.value_or(chunk.size));
    return out.take();
}

class Frame final : public TComponent<CGevFrameBuffer> {
public:
    Frame() : TComponent("test") {}

    using CGevFrameBuffer::setExternalMemory;

    /// A Mono8 frame, four pixels wide.
    void describe(uint32_t payloadType, size_t size, uint32_t height = 4, uint16_t paddingX = 0)
    {
        setFrameInfo({.payloadType = payloadType,
                      .size = static_cast<uint32_t>(size),
                      .width = 4,
                      .height = height,
                      .paddingX = paddingX,
                      .pixelFormat = 0x01080001});
    }

    /// Each part as "type@offset+length".
    std::string parts(const uint8_t* base)
    {
        std::string text;
        SPayloadPart part;
        // Ends at the first index that the frame refuses. Tags are found from the end of the
        // payload, so index 0 is its last chunk and the expected texts run backwards.
        for (uint32_t i = 0; getChunkDataByIndex(i, part); ++i)
            text += (i == 0 ? "" : " ") + std::to_string(part.partType) + "@" + std::to_string(part.data - base) + "+" +
                    std::to_string(part.length);
        return text;
    }

    // Gives offset and size, or "none" if either getter fails; the base is not used then, so it
    // may be null.
    std::string image(const uint8_t* base)
    {
        uint8_t* data = nullptr;
        uint32_t size = 0;
        return getImageBuffer(data) && getImageSize(size) ? std::to_string(data - base) + "+" + std::to_string(size)
                                                          : "none";
    }
};

TEST(GevFrameBufferTest, FindsThePartsAndTheImageOfAPayload)
{
    // The image should be 4 x 4 = 16 bytes, or (4 + 1) x 4 = 20 with a padding of 1. Where tags do
    // not lead to an image that the leader describes, the expected length is the image and one
    // tag, 16 + 8 = 24, or all that came if that is less, as with 18. The claimed size 0xFFFFFFF8
    // plus the 8 bytes of its tag is 0 in 32 bits, so a sum that wraps would let it pass.
    const struct {
        const char* name;
        uint32_t payloadType;
        Payload payload;
        std::string parts;
        std::string image;
        uint32_t dataLength;
        uint32_t height = 4; ///< as the leader and trailer gave it
        uint16_t paddingX = 0;
    } cases[] = {
        {"plain image", 1, Payload(16), "", "0+16", 16},
        {"unknown type", 3, Payload(16), "", "none", 16},
        {"extended", 0x4001, payloadOf({{1, 16}, {2, 4}, {3, 8}}), "4@36+8 4@24+4 1@0+16", "0+16", 52},
        {"extended JPEG", 0x4006, payloadOf({{1, 12}, {2, 4}}), "4@20+4 6@0+12", "0+12", 32},
        {"image between chunks", 4, payloadOf({{2, 4}, {imageId, 16}, {3, 4}}), "4@36+4 1@12+16 4@0+4", "12+16", 48},
        {"empty", 4, {}, "", "none", 0},
        {"bad tag", 4, payloadOf({{imageId, 16, 17}, {2, 4}}), "4@24+4", "none", 36},
        {"bad tag after an image", 0x4001, payloadOf({{1, 16}, {2, 4, 0xFFFFFFF8}}), "1@0+16", "0+16", 24},
        {"image without a tag", 0x4001, Payload(18, 0xFF), "1@0+16", "0+16", 18},
        {"less than the image", 0x4001, Payload(15, 0xFF), "", "none", 15},
        {"a black image whose tag says 0", 0x4001, payloadOf({{1, 16, 0, 0}, {2, 4}}), "1@0+16", "0+16", 24},
        {"an image whose tag says more", 0x4001, payloadOf({{1, 16, 24}, {2, 4}}, 8), "4@32+4 1@0+16", "0+16", 44},
        {"a height that none gave", 0x4001, payloadOf({{1, 16}, {2, 4}}), "4@24+4 1@0+16", "0+16", 36, 0},
        {"a height that none gave, without tags", 0x4001, Payload(18, 0xFF), "", "none", 18, 0},
        {"paddings that the image holds", 0x4001, payloadOf({{1, 20}, {2, 4}}), "4@28+4 1@0+20", "0+20", 40, 4, 1},
        {"paddings that the image's tag leaves out", 0x4001, payloadOf({{1, 16}, {2, 4}}), "1@0+20", "0+20", 28, 4, 1},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        Frame frame;
        ASSERT_TRUE(frame.allocDataMem(static_cast<uint32_t>(each.payload.size())));
        uint8_t* base = frame.getDataMem().data();
        std::ranges::copy(each.payload, base);
        frame.describe(each.payloadType, each.payload.size(), each.height, each.paddingX);

        // Types 4, 0x4001 and 0x4006 are parsed as chunks, even when empty or badly tagged, and
        // are all reported as type 4.
        const bool hasChunks = each.payloadType > 3;
        uint32_t value = 0;
        EXPECT_EQ(frame.parserChunk(), hasChunks);
        EXPECT_EQ(frame.getChunkCount(value), hasChunks);
        EXPECT_EQ(frame.parts(base), each.parts);
        EXPECT_EQ(frame.image(base), each.image);
        EXPECT_TRUE(frame.getDataLength(value) && value == each.dataLength) << value;
        EXPECT_TRUE(frame.getPayLoadType(value) && value == (hasChunks ? 4 : each.payloadType)) << value;
        if (each.image != "none") {
            EXPECT_TRUE(frame.getImageHeight(value) && value == 4) << value;
            EXPECT_TRUE(frame.getPaddingX(value) && value == each.paddingX) << value;
        }
    }
}

// After decoding, the image comes from the frame's own memory, while the parts, data pointer and
// data length still tell of the 32 bytes received.
TEST(GevFrameBufferTest, ADecodedImageReplacesTheCompressedPart)
{
    Frame frame;
    frame.setExternalMemory(true);
    frame.setCompressInfo({.enabled = 1});
    ASSERT_TRUE(frame.allocDataMem(4000));
    Payload payload = payloadOf({{1, 12}, {2, 4}});

    // The offset starts at 0 in each pass, so 0x11111111 can only be four of the payload's fill
    // bytes.
    for (const auto& [height, expectedOffset] : {std::pair(1000u, 0x11111111u), std::pair(501u, 0u)}) {
        uint32_t offset = 0;
        frame.describe(0x4001, payload.size(), height);
        ASSERT_TRUE(frame.parserChunkOfCompress(payload, 4000, 1000, offset));
        EXPECT_EQ(offset, expectedOffset);
    }
    uint8_t* received = nullptr;
    uint32_t length = 0;
    EXPECT_EQ(frame.parts(payload.data()), "4@20+4 1@0+12");
    EXPECT_EQ(frame.image(frame.getDataMem().data()), "0+4000");
    EXPECT_TRUE(frame.getDataPtr(received) && received == payload.data());
    EXPECT_TRUE(frame.getDataLength(length) && length == payload.size());

    // In turn: 3 bytes that no tag covers, a tag claiming 13 bytes where 12 precede it, a huge
    // claim, an empty image, and 5 bytes, too few for a tag of 8.
    for (Payload hostile : {payloadOf({{1, 12}}, 3), payloadOf({{1, 12, 13}}), payloadOf({{1, 12, 0xFFFFFFF0}}),
                            payloadOf({{1, 0}}), Payload(5)}) {
        uint32_t offset = 0;
        frame.describe(0x4001, hostile.size(), 1000);
        EXPECT_FALSE(frame.parserChunkOfCompress(hostile, 4000, 1000, offset));
    }
}

TEST(GevFrameBufferTest, ShowsADriversMemoryOnlyWhileItHoldsTheItem)
{
    Frame frame;
    frame.setExternalMemory(true);
    ASSERT_TRUE(frame.allocDataMem(1000));
    // The size is kept although there is no memory behind it until a driver's item is set.
    EXPECT_EQ(frame.getDataMemSize(), 1000u);
    EXPECT_EQ(frame.getDataMem().data(), nullptr);

    auto item = std::make_shared<Payload>(payloadOf({{1, 16}, {2, 4}}));
    const std::weak_ptr<Payload> watched = item;
    frame.describe(0x4001, item->size());
    // The memory must be set before the item is moved into the frame, since the pointer is null
    // afterwards.
    frame.setDataMem(*item);
    frame.setDriverItem(std::move(item));
    ASSERT_TRUE(frame.parserChunk());
    EXPECT_EQ(frame.image(watched.lock()->data()), "0+16");

    EXPECT_TRUE(frame.releaseDriverItem());
    // The frame was the last owner, so the release frees the bytes, and the image must be gone
    // with them.
    EXPECT_TRUE(watched.expired());
    EXPECT_EQ(frame.image(nullptr), "none");
}

} // namespace
} // namespace Korva::KRGenTL
