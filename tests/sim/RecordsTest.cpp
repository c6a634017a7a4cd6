#include "sim/Records.h"

#include <gtest/gtest.h>

#include <cstdint>

// A leak check measures the heap with the simulators' records emptied: an emptied record that kept its storage grows
// with the longest record so far, and reads as the library's leak.
TEST(SimRecords, AForgottenRecordHoldsNoStorage)
{
    std::vector<std::vector<uint8_t>> record(4096, std::vector<uint8_t>(24));
    Sim::forget(record);
    EXPECT_TRUE(record.empty());
    EXPECT_EQ(record.capacity(), 0U);
    record.push_back({1, 2});
    EXPECT_EQ(record.size(), 1U) << "a forgotten record records again";
}
