/*
 * Checks how leader, payload and trailer are found in a card buffer from the record at its start.
 * Each case writes a record into a zeroed buffer and compares the views that come back, or their
 * absence, with the record's offsets.
 */
#include "transport/gigecard/camera/CardCamStream.h"

#include <gtest/gtest.h>

#include <cstring>

namespace Korva::KRGenTL {
namespace {

/// A card buffer of 4096 bytes whose record says where leader, payload and trailer lie.
std::vector<uint8_t> cardBuffer(const CardBufferRecord& record)
{
    std::vector<uint8_t> buffer(4096);
    std::memcpy(buffer.data(), &record, sizeof record);
    return buffer;
}

TEST(CardBuffers, AreReadOnlyWhereTheyLieWithinTheBuffer)
{
    // Payload and trailer offsets count from the leader: 128 + 3960 + 16 is 4104, beyond 4096,
    // though 3960 + 16 alone would fit. The offset 0xFFFFFFF0 plus 128 would wrap to 112 in 32
    // bits and seem to lie inside.
    const struct {
        const char* what;
        CardBufferRecord record;
        bool accepted;
    } cases[] = {
        {"a block in its place", {0, 44, 896, 2000, 2900, 16, 1, {}, 0}, true},
        {"a leader at 0 is at 128", {0, 44, 100, 10, 200, 16, 1, {}, 0}, true},
        {"a payload beyond the end", {128, 44, 896, 4000, 10, 16, 1, {}, 0}, false},
        {"a trailer beyond the end", {128, 44, 896, 100, 3960, 16, 1, {}, 0}, false},
        {"offsets that wrap", {128, 44, 0xFFFFFFF0, 100, 1000, 16, 1, {}, 0}, false},
        {"a leader longer than the buffer", {128, 0xFFFFFFFF, 896, 100, 1000, 16, 1, {}, 0}, false},
    };
    for (const auto& row : cases) {
        std::vector<uint8_t> buffer = cardBuffer(row.record);
        const std::optional<DriverBlock> block = blockInCardBuffer(buffer.data(), buffer.size());
        EXPECT_EQ(block.has_value(), row.accepted) << row.what;
        if (block) {
            const uint32_t leaderAt = row.record.leaderOffset != 0 ? row.record.leaderOffset : 128;
            EXPECT_EQ(block->leaderPacket.data(), buffer.data() + leaderAt) << row.what;
            EXPECT_EQ(block->payload.data(), buffer.data() + leaderAt + row.record.payloadOffset) << row.what;
            EXPECT_EQ(block->payload.size(), row.record.payloadLength) << row.what;
        }
    }
    EXPECT_FALSE(blockInCardBuffer(cardBuffer({}).data(), 20)) << "no room for the record";
}

} // namespace
} // namespace Korva::KRGenTL
