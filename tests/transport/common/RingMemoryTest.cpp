#include "transport/common/driver/RingMemory.h"

#include "platform/PageMemory.h"

#include <gtest/gtest.h>

namespace Korva::KRGenTL {
namespace {

// What is claimed is only counted, so that the whole machine can be claimed without a byte of it.
TEST(RingMemory, ClaimsUpToTheMachinesMemoryInAllAndGivesEachPartBackWhenItGoes)
{
    const uint64_t memory = Platform::machineMemory();
    const uint64_t free = memory - CRingMemory::held();
    struct Claim {
        uint64_t count, bufferBytes, more;
        bool taken;
    };
    for (const Claim& claim : {
             Claim{2, free / 2, free % 2, true},
             {1, free + 1, 0, false},
             {0, UINT64_MAX, free, true},
             {1, 0, free + 1, false},
             {UINT64_MAX, 2, 0, false}, // would wrap to a small number
             {2, UINT64_MAX / 2 + 1, 0, false},
             {1, 1, UINT64_MAX, false},
         }) {
        std::optional<CRingMemory> held = CRingMemory::claim(claim.count, claim.bufferBytes, claim.more);
        EXPECT_EQ(held.has_value(), claim.taken) << claim.count << " x " << claim.bufferBytes << " + " << claim.more;
        held.reset();
        EXPECT_EQ(CRingMemory::held(), memory - free);
    }

    std::optional<CRingMemory> half = CRingMemory::claim(1, free / 2);
    ASSERT_TRUE(half);
    EXPECT_FALSE(CRingMemory::claim(1, free - free / 2 + 1)) << "beside what is held";
    std::optional<CRingMemory> rest = CRingMemory::claim(1, free - free / 2);
    ASSERT_TRUE(rest);
    EXPECT_FALSE(CRingMemory::claim(1, 1));

    // A part that is moved is held once, by its new owner.
    CRingMemory moved = std::move(*half);
    half.reset();
    EXPECT_EQ(CRingMemory::held(), memory);
    moved = std::move(*rest);
    EXPECT_EQ(CRingMemory::held(), memory - free + (free - free / 2)) << "the part that it held went";
    rest.reset();
    moved = {};
    EXPECT_EQ(CRingMemory::held(), memory - free);
}

} // namespace
} // namespace Korva::KRGenTL
