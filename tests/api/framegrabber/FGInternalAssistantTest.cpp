/*
 * Reads and writes raw registers through the frame-grabber interface, using the fixture's camera
 * and card handles. The handle decides whose registers an address means, which the tests check
 * against known serial numbers. The length travels by pointer, so the tests also watch what a call
 * leaves in it.
 */
#include "CardFixture.h"

#include <gmock/gmock.h>

namespace {

using FGRegisters = CardFixture;

constexpr uint64_t CameraSerialNumber = 0x00D8; ///< of a GigE Vision camera's bootstrap registers
constexpr uint64_t CardSerialNumber = 0x0144;   ///< of the card's GenCP bootstrap registers

// Keeps the bytes up to the first zero, so the text must end within the length asked for. A
// refused read gives "failed", which sets it apart from a readable register without text.
std::string readText(void* handle, uint64_t address, uint32_t& length)
{
    std::vector<uint8_t> bytes(length);
    if (IQX_FG_InternalReadMemory(handle, address, bytes.data(), &length) != IQX_OK)
        return "failed";
    return std::string(reinterpret_cast<const char*>(bytes.data()));
}

TEST_F(FGRegisters, OneAddressReachesTheCardThroughItsHandleAndTheCameraThroughItsOwn)
{
    const auto read = [](void* handle, uint64_t address) {
        uint32_t length = 16;
        return readText(handle, address, length);
    };
    EXPECT_EQ(read(camera, CameraSerialNumber), simCamera().config().serialNumber);
    EXPECT_EQ(read(card, CardSerialNumber), "CARD0001");
    // The crossed addresses are readable but hold no text: a refused read would give "failed"
    // here.
    EXPECT_EQ(read(camera, CardSerialNumber), "");
    EXPECT_EQ(read(card, CameraSerialNumber), "");
}

TEST_F(FGRegisters, RegistersAreWrittenAndReadBackAndAFailureLeavesTheLength)
{
    constexpr uint64_t Heartbeat = 0x0938;
    uint32_t length = 4;
    ASSERT_EQ(IQX_FG_InternalWriteReg(camera, Heartbeat, 2500, &length), IQX_OK);
    uint64_t value = 0;
    ASSERT_EQ(IQX_FG_InternalReadReg(camera, Heartbeat, &value, &length), IQX_OK);
    EXPECT_EQ(std::tuple(value, length), std::tuple(2500u, 4u));

    constexpr uint64_t Nowhere = 0xFFFFFF00;
    length = 4;
    EXPECT_EQ(IQX_FG_InternalReadReg(camera, Nowhere, &value, &length), IQX_ERR_ACCESS);
    uint8_t bytes[4] = {};
    EXPECT_EQ(IQX_FG_InternalWriteMemory(camera, Nowhere, bytes, &length), IQX_ERR_ACCESS);
    // Checked once for both calls: neither the refused read nor the refused write has changed the
    // 4.
    EXPECT_EQ(length, 4u);
}

TEST_F(FGRegisters, NullPointersComeBeforeTheHandleAndAnUnknownHandleIsRefused)
{
    uint64_t value = 0;
    uint32_t length = 4;
    uint8_t bytes[4] = {};
    // The null handle is wrong here too, so IQX_ERR_PARAM shows that the pointers are judged
    // first.
    EXPECT_THAT((std::vector{IQX_FG_InternalReadReg(nullptr, 0, nullptr, &length),
                             IQX_FG_InternalReadReg(nullptr, 0, &value, nullptr),
                             IQX_FG_InternalWriteReg(nullptr, 0, 0, nullptr),
                             IQX_FG_InternalReadMemory(nullptr, 0, nullptr, &length),
                             IQX_FG_InternalWriteMemory(nullptr, 0, bytes, nullptr)}),
                testing::Each(IQX_ERR_PARAM));
    // Now the pointers are good, and the handle is null or the address of a local variable.
    EXPECT_THAT((std::vector{IQX_FG_InternalReadReg(&value, 0, &value, &length),
                             IQX_FG_InternalWriteReg(nullptr, 0, 0, &length),
                             IQX_FG_InternalReadMemory(&value, 0, bytes, &length),
                             IQX_FG_InternalWriteMemory(&value, 0, bytes, &length)}),
                testing::Each(IQX_ERR_HANDLE));
}

} // namespace
