/*
 * Runs hand-built blocks of leader, payload and trailer through a BlockDelivery and compares the
 * height and image size of the delivered frame with what the payload can hold. Each row of the
 * table gets a delivery of its own, which is started and given one frame before the block goes in,
 * so no state passes from row to row. A row without an expected frame must not be delivered.
 */
#include "transport/gev/BlockDelivery.h"

#include "foundation/utils/ByteWriter.h"
#include "transport/common/Component.h"

#include <gtest/gtest.h>

namespace Korva::KRGenTL {
namespace {

using Bytes8 = std::vector<uint8_t>;

class Frame final : public TComponent<CGevFrameBuffer> {
public:
    Frame() : TComponent("test") { setExternalMemory(true); }
};

// The fields are told apart by position alone: after 8 bytes of header, the width lies at offset
// 24 and the height at 28, so a changed field size shifts all that follow.
Bytes8 leaderOf(uint16_t payloadType, uint32_t width, uint32_t height)
{
    ByteWriter out;
    out.be16(0).be16(1).u8(1).be24(0);
    out.be16(0).be16(payloadType).be64(42).be32(0x01080001).be32(width).be32(height).be64(0).be16(0).be16(0);
    return out.take();
}

Bytes8 trailerOf(uint16_t payloadType, std::vector<uint32_t> fields)
{
    ByteWriter out;
    out.be16(0).be16(1).u8(2).be24(5).be16(0).be16(payloadType);
    for (const uint32_t field : fields)
        out.be32(field);
    return out.take();
}

/// A driver's block goes out with the geometry that its bytes bear out, or not at all.
TEST(BlockDeliveryTest, DeliversTheGeometryThatTheBytesBearOut)
{
    // An image of 8 x 4 Mono8 pixels, followed in chunk mode by its tag and a chunk of 4 bytes with its tag.
    Bytes8 image(32, 0x22);
    // A tag follows its data, so the 52 bytes can only be split from the end: 8 of tag, 4 of
    // chunk, 8 of tag, 32 of image.
    ByteWriter withChunks;
    withChunks.bytes(image).be32(1).be32(32).be32(0xAABBCCDD).be32(7).be32(4);
    const Bytes8 chunked = withChunks.take();
    // At 8 bytes a line, 32 bytes hold 4 lines; 3 lines make 24 bytes, and 5 would need 40.
    const struct {
        const char* name;
        Bytes8 leader;
        Bytes8 trailer;
        const Bytes8& payload;
        std::optional<std::tuple<uint32_t, uint32_t>> frame; ///< height, image size
    } cases[] = {
        {"trailer height 0", leaderOf(1, 8, 4), trailerOf(1, {0}), image, std::tuple(4, 32)},
        {"trailer higher than the leader", leaderOf(1, 8, 4), trailerOf(1, {9}), image, std::tuple(4, 32)},
        {"a shorter last frame", leaderOf(1, 8, 4), trailerOf(1, {3}), image, std::tuple(3, 24)},
        {"no height at all", leaderOf(1, 8, 0), trailerOf(1, {0}), image, std::tuple(4, 32)},
        {"more lines than came", leaderOf(1, 8, 5), trailerOf(1, {0}), image, std::nullopt},
        {"width 0", leaderOf(1, 0, 4), trailerOf(1, {4}), image, std::nullopt},
        {"chunks, and a trailer of zeros", leaderOf(0x4001, 8, 4), trailerOf(0x4001, {0, 0, 0}), chunked,
         std::tuple(4, 32)},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        BlockDelivery delivery;
        delivery.start(nullptr);
        ASSERT_NE(delivery.queueBuffer(TLFrameBufferPtr(new Frame()), 1), BlockDelivery::Queued::refused);
        Bytes8 payload = each.payload;
        TLFrameBufferPtr delivered;
        const BlockDelivery::Result result = delivery.deliver({each.leader, payload, each.trailer}, delivered);

        EXPECT_EQ(result.outcome == BlockDelivery::Outcome::delivered, each.frame.has_value());
        // The expectation above does not end the test, so a missing frame must be caught before it
        // is dereferenced.
        if (!each.frame || !delivered)
            continue;
        uint32_t height = 0;
        uint32_t size = 0;
        EXPECT_TRUE(delivered->getImageHeight(height) && delivered->getImageSize(size));
        EXPECT_EQ(std::tuple(height, size), *each.frame);
    }
}

} // namespace
} // namespace Korva::KRGenTL
