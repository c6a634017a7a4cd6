#include "transport/gigecard/camera/FirmwareChannel.h"
#include "platform/Driver.h"
#include "sim/Rig.h"
#include "sim/card/Card.h"

#include <gtest/gtest.h>

#include <cstring>
#include <future>

namespace Korva::KRGenTL {
namespace {

using namespace std::chrono_literals;

const char* const peer = "192.168.10.60"; // stands in for a camera that takes firmware

/// A peer that answers a datagram on one socket from another, as a camera answers from its transfer port.
std::future<std::string> answer(Sim::Socket& on, Sim::Socket& from, const std::string& reply)
{
    return std::async(std::launch::async, [&on, &from, reply] {
        const std::optional<Sim::Datagram> got = on.receive(5s);
        if (!got)
            return std::string("nothing");
        from.send(got->from, Sim::ByteView(reinterpret_cast<const uint8_t*>(reply.data()), reply.size()));
        return std::string(got->bytes.begin(), got->bytes.end());
    });
}

TEST(FirmwareChannel, LearnsTheTransferPortFromTheCommandsAnswerAndSendsThePiecesThere)
{
    Sim::Rig rig;
    Sim::Link& link = rig.addLink();
    const auto card = std::make_shared<Sim::Card>(Sim::CardConfig{}, std::vector<Sim::Link*>{&link});
    Platform::installDriver(Platform::DriverFamily::gigeCard, Sim::makeCardDriver({card}));
    link.addAddress(Sim::ipv4(peer), 0xFFFFFF00);
    std::optional<Sim::Socket> control, transfer;
    link.runInside([&] {
        control.emplace(Sim::Endpoint{Sim::ipv4(peer), 3956});
        transfer.emplace(Sim::Endpoint{Sim::ipv4(peer), 7777});
    });

    SGigECardOpenParam param{};
    param.openKind = PCIE_GIGE_OPEN_CAMERA;
    std::strcpy(param.devicePath, card->path().c_str());
    param.cameraAddress = Sim::ipv4(peer);
    param.cameraPort = 3956;
    PCIE_GIGE_HANDLE handle = 0;
    ASSERT_EQ(PCIE_GIGE_openDevice(&param, &handle), 0);

    uint16_t nextId = 4097;
    CFirmwareChannel channel([&] { return nextId++; });
    channel.setTarget(Sim::ipv4(link.hostAddress()), 0xABCD, Sim::ipv4(peer));
    std::array<uint8_t, 996> data{};
    data[3] = 7; // the value, as it travels
    auto command = answer(*control, *transfer, "READY");
    ASSERT_TRUE(channel.step(handle, 0x12345678, data.data(), 4, 2000));
    const std::string sent = command.get();
    ASSERT_EQ(sent.size(), 16u) << "one WRITEREG";
    EXPECT_EQ(static_cast<uint8_t>(sent[6]) << 8 | static_cast<uint8_t>(sent[7]), 4097)
        << "the control channel's next id";
    EXPECT_EQ(static_cast<uint8_t>(sent[15]), 7);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.data()), 5), "READY");

    const std::string piece = "PIECE";
    std::memcpy(data.data(), piece.data(), piece.size());
    auto pieceAnswer = answer(*transfer, *transfer, "GOT IT");
    ASSERT_TRUE(channel.step(handle, 0, data.data(), static_cast<uint32_t>(piece.size()), 2000));
    EXPECT_EQ(pieceAnswer.get(), "PIECE") << "the piece goes to the transfer port";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.data()), 6), "GOT IT");

    EXPECT_FALSE(channel.step(handle, 0, data.data(), 5, 200)) << "a piece without an answer fails";
    PCIE_GIGE_closeDevice(handle);
    Platform::installDriver(Platform::DriverFamily::gigeCard, nullptr);
}

} // namespace
} // namespace Korva::KRGenTL
