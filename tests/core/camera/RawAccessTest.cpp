/*
 * Checks raw access to the camera's memory, once through the assistant's register and memory calls
 * and once through the UART calls. Bytes have to arrive unconverted, and refused calls have to
 * leave both the device and the caller's value as they were. For the UART, the simulator answers a
 * scripted list of counts, and the tests compare the pieces that went over the wire with the total
 * reported to the caller.
 */
#include "core/CameraFixture.h"
#include "core/camera/CameraImpl.h"
#include "core/camera/InternalAssistant.h"
#include "qxsdk/infra/Error.h"

#include <numeric>

using namespace Korva;
using namespace Korva::GenICam;
using Infra::getLastError;

namespace {

// Counts up from 1 and wraps after 255, so index 255 holds 0 and index 256 holds 1 again.
Sim::Bytes countingBytes(size_t size)
{
    Sim::Bytes bytes(size);
    std::iota(bytes.begin(), bytes.end(), 1);
    return bytes;
}

class AssistantTest : public CameraFixture {
protected:
    void SetUp() override
    {
        connect();
        sim().define({.address = Sim::Reg::Spare, .size = 1024});
    }
};

TEST_F(AssistantTest, MovesBytesUnconverted)
{
    CInternalAssistantEx assistant([&] { return camera; });

    // The length of the value's type must not reach into the next register.
    uint32_t length = 8;
    sim().poke(Sim::Reg::Spare + 4, 0x55555555);
    // The lowest byte of the value lands at the lowest address. The length says 8, but 4 bytes are
    // written and the 0x55 bytes stay.
    EXPECT_TRUE(assistant.writeReg(Sim::Reg::Spare, 0x04030201, length));
    EXPECT_EQ(sim().peek(Sim::Reg::Spare, 8), (Sim::Bytes{1, 2, 3, 4, 0x55, 0x55, 0x55, 0x55}));

    // All bits are set beforehand, so the comparison also shows that a read of 4 bytes clears the
    // upper half.
    uint64_t value = UINT64_MAX;
    length = 4;
    EXPECT_TRUE(assistant.readReg(Sim::Reg::Spare, &value, length));
    EXPECT_EQ(value, 0x04030201u);

    const Sim::Bytes written = countingBytes(1000);
    Sim::Bytes read(written.size());
    length = 1000;
    EXPECT_TRUE(assistant.writeMemory(Sim::Reg::Spare, written.data(), length));
    EXPECT_EQ(sim().peek(Sim::Reg::Spare, 1000), written);
    EXPECT_TRUE(assistant.readMemory(Sim::Reg::Spare, read.data(), length));
    EXPECT_EQ(read, written);
}

TEST_F(AssistantTest, ReportsWhatIsRefused)
{
    CInternalAssistant& assistant = *CInternalAssistant::getInstance(camera);
    uint64_t value = 7;
    uint32_t length = 4;

    Infra::setLastError(0);
    EXPECT_FALSE(assistant.readReg(Sim::Reg::Spare, nullptr, length));
    EXPECT_FALSE(CInternalAssistantEx([] { return CameraPtr(); }).writeReg(Sim::Reg::Spare, 1, length));
    EXPECT_EQ(getLastError(), 0);

    EXPECT_FALSE(assistant.readReg(0x30000000, &value, length));
    EXPECT_EQ(getLastError(), 8);
    EXPECT_STREQ(Infra::getErrMsg(8), "exception:[read  Register address 805306368 error\n]");

    // 0 is empty, and 9 and 4096 exceed the 8 bytes of the value. They are refused before the
    // value or the device is touched.
    for (uint32_t badLength : {0u, 9u, 4096u}) {
        EXPECT_FALSE(assistant.readReg(Sim::Reg::Spare, &value, badLength));
        EXPECT_FALSE(assistant.writeReg(Sim::Reg::Spare, value, badLength));
    }
    EXPECT_EQ(value, 7u);
    EXPECT_TRUE(sim().writesTo(Sim::Reg::Spare).empty());
}

TEST_F(AssistantTest, OutlivesADiscovery)
{
    CInternalAssistant::clearCache();
    CInternalAssistant* assistant = CInternalAssistant::getInstance(camera);
    rediscover(sim());

    uint32_t length = 4;
    EXPECT_TRUE(assistant->writeReg(Sim::Reg::Spare, 1, length));
    EXPECT_EQ(CInternalAssistant::getInstance(camera), assistant);
}

class UartTest : public CameraFixture {
protected:
    static constexpr uint32_t Window = 0xEFF00000;
    static constexpr uint32_t TotalCount = 0xEFFFFC74;
    static constexpr uint32_t DataType = 0xEFFFFC7C;
    static constexpr uint32_t PieceCount = 0xEFFFFC80;

    void SetUp() override
    {
        connect();
        sim().define({.address = Window, .size = 532});
        sim().define({.address = TotalCount});
        sim().define({.address = DataType});
    }

    /// The camera answers these counts, one for each piece, and then 0.
    void answerCounts(std::vector<uint32_t> counts)
    {
        // Each read of the count moves on by one entry, and a list that has run out keeps
        // answering 0, which ends a transfer.
        const auto next = [this, counts, index = size_t{0}](uint32_t, uint32_t) mutable {
            sim().poke(PieceCount, index < counts.size() ? counts[index++] : 0);
        };
        sim().define({.address = PieceCount, .writable = false, .onRead = next});
        sim().clearLog();
    }

    std::vector<Sim::Bytes> piecesWritten()
    {
        std::vector<Sim::Bytes> pieces;
        for (const Sim::Write& write : sim().writes()) {
            if (write.address == Window)
                pieces.push_back(write.bytes);
        }
        return pieces;
    }
};

TEST_F(UartTest, ReadsInPiecesAndNeverMoreThanAsked)
{
    // The size of a piece follows what is still wanted, not what is delivered: 1000 asks for 532
    // even if only 100 come, and 545 leaves 13, which are read as 16. A count above what is wanted
    // is cut, so 5 asked and 12 delivered give 5.
    const struct {
        size_t asked;
        std::vector<uint32_t> delivered;
        std::vector<uint16_t> pieces;
        size_t received;
    } cases[] = {
        {5, {12}, {12}, 5},
        {1000, {532, 468}, {532, 468}, 1000},
        {1000, {100}, {532}, 100},
        {545, {0xFFFFFFFF, 0xFFFFFFFF}, {532, 16}, 545},
    };
    const Sim::Bytes window = countingBytes(532);
    sim().poke(Window, window);

    for (const auto& test : cases) {
        answerCounts(test.delivered);
        Sim::Bytes buffer(test.asked);
        EXPECT_EQ(camera->readUARTData(buffer.data(), buffer.size()), test.received);

        Sim::Bytes expected(test.asked);
        // Each piece is read from the same window, so byte 532 of the buffer is window[0] again.
        for (size_t i = 0; i < test.received; ++i)
            expected[i] = window[i % window.size()];
        EXPECT_EQ(buffer, expected);

        std::vector<uint16_t> pieces;
        for (const Sim::Command& command : sim().commands(Sim::Code::ReadMemory))
            pieces.push_back(Sim::get16(command.payload, 6));
        EXPECT_EQ(pieces, test.pieces);
        EXPECT_EQ(sim().writes(), (std::vector<Sim::Write>{{DataType, {0, 0, 0, 2}},
                                                           {TotalCount, Sim::Writer().u32(test.asked).take()}}));
    }
}

TEST_F(UartTest, WritesWhatTheCameraHasNotYetAccepted)
{
    const Sim::Bytes data = countingBytes(14);
    // Padded with zeros to 16 bytes. The camera accepts 9, so the other 5 are sent again, padded
    // to 12; its answer of 12 then counts as 5, which makes 14.
    const Sim::Bytes whole = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0, 0};
    const Sim::Bytes rest = {10, 11, 12, 13, 14, 0, 0, 0, 0, 0, 0, 0};

    answerCounts({9, 12});
    EXPECT_EQ(camera->writeUARTData(data.data(), data.size()), 14u);
    EXPECT_EQ(piecesWritten(), (std::vector{whole, rest}));

    // After 9 the next answer is 0, so the call gives up and reports the 9.
    answerCounts({9});
    EXPECT_EQ(camera->writeUARTData(data.data(), data.size()), 9u);
}

} // namespace
