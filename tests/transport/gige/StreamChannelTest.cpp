#include "DeviceFixture.h"

#include "platform/Wait.h"
#include "qxsdk/net/SockDgram.h"
#include "support/Witness.h"

#include <algorithm>
#include <future>
#include <set>

using namespace Korva;
using namespace Korva::KRGenTL;
using namespace std::chrono_literals;
namespace Reg = Sim::Reg;

namespace {

const _STRANSMISSION_TYPE group{_STRANSMISSION_TYPE::multicast, 0xEF010203, 5000};

bool hears(const IdleStreamPtr& stream)
{
    char datagram[8] = {};
    return Platform::waitReadable(stream->socket->GetHandle(), Platform::deadlineIn(20s)) ==
               Platform::WaitResult::ready &&
           stream->socket->Recv(datagram, sizeof datagram) == 3;
}

struct StreamChannel : testing::Test {
    bool reaches(const IdleStreamPtr& receiver)
    {
        receiver->socket->clearRecvCache();
        return camera.sendOnStreamChannel(Sim::Bytes{1, 2, 3}) && hears(receiver);
    }

    Sim::Rig rig;
    Sim::Camera& camera = rig.addCamera();
    TLDevicePtr device = openedOn(rig.link());
    IdleStreamPtr stream = idleStreamOf(device);
};

} // namespace

TEST(StreamChannelPacketSize, FitsTheAdapterAndThePath)
{
    const struct {
        unsigned mtu;
        unsigned pathMtu;
        uint32_t size;
    } cases[] = {{1500, 0, 1444}, {9000, 0, 8044}, {9000, 4028, 3972}, {1400, 0, 1400}};
    for (const auto& row : cases) {
        Sim::Rig rig;
        Sim::Camera& camera = rig.addCamera(rig.addLink({.mtu = row.mtu, .cameraMtu = row.pathMtu}));
        const TLDevicePtr device = openedOn(rig.link());
        // On a busy machine a test packet may miss its 30 ms, which gives a smaller size, but never a larger one.
        EXPECT_TRUE(eventually([&] {
            const uint32_t size = idleStreamOf(device)->packetSize + 28;
            EXPECT_EQ(camera.peek(Reg::StreamPacketSize), Sim::Bit::DoNotFragment | size);
            EXPECT_LE(size, row.size);
            return size == row.size;
        })) << row.mtu;
    }
}

TEST_F(StreamChannel, OpensAndClosesBothEnds)
{
    EXPECT_TRUE(reaches(stream));
    EXPECT_TRUE(device->closeStreamChannel(stream));
    EXPECT_EQ(camera.peek(Reg::StreamPort), 0u);
    EXPECT_FALSE(stream->socket);
    EXPECT_EQ(device->setTransmissionType(group), -1);

    camera.clearLog();
    EXPECT_FALSE(device->openStreamChannel(stream, 512));
    EXPECT_EQ(lastError(), "0x2000000f open stream channel(512) failed");
    EXPECT_TRUE(camera.commands(Sim::Code::WriteRegister).empty());
}

TEST_F(StreamChannel, MovesToAGroupThatAMonitorSharesAndBack)
{
    stream->grabbing = true;
    EXPECT_EQ(device->setTransmissionType(group), -1);
    stream->grabbing = false;
    EXPECT_EQ(device->setTransmissionType({2}), -1);

    ASSERT_EQ(device->setTransmissionType(group), 0);
    EXPECT_EQ(camera.peek(Reg::StreamAddress), group.ipAddress);

    camera.clearLog();
    EXPECT_EQ(device->setTransmissionType(group), 0);
    const TLDevicePtr monitor = openedOn(rig.link(), accessPermissionMonitor);
    const IdleStreamPtr watching = idleStreamOf(monitor);
    ASSERT_EQ(monitor->setTransmissionType(group), 0);
    EXPECT_TRUE(camera.commands(Sim::Code::WriteRegister).empty());
    EXPECT_TRUE(watching->monitor);
    EXPECT_EQ(watching->packetSize, stream->packetSize);
    EXPECT_TRUE(reaches(stream));
    EXPECT_TRUE(hears(watching));

    ASSERT_EQ(device->setTransmissionType({}), 0);
    EXPECT_EQ(camera.peek(Reg::StreamAddress), Sim::ipv4("192.168.10.1"));
    EXPECT_TRUE(reaches(stream));
}

TEST_F(StreamChannel, AFailedMoveRestoresTheSettingBefore)
{
    EXPECT_EQ(device->setTransmissionType({_STRANSMISSION_TYPE::multicast, Sim::ipv4("10.1.1.1"), 5000}), -1);
    EXPECT_EQ(Infra::getLastError(), TLError::Socket);
    EXPECT_TRUE(reaches(stream));

    camera.setCommandScript([](const Sim::Command& command) {
        const bool refuse = command.code == Sim::Code::WriteRegister && Sim::get32(command.payload, 4) == group.port;
        return Sim::Reply{.status = refuse ? Sim::Status::Busy : Sim::Status::Success};
    });
    EXPECT_EQ(device->setTransmissionType(group), -1);
    EXPECT_TRUE(reaches(stream));
    _STRANSMISSION_TYPE current = group;
    device->getTransmissionType(current);
    EXPECT_EQ(current.type, _STRANSMISSION_TYPE::unicast);
}

TEST_F(StreamChannel, NoExchangeHoldsAResendRequestBack)
{
    // The camera keeps the read pending, and answers it only once the resend request has arrived.
    Collected<Sim::Command> read;
    camera.setCommandScript([&](const Sim::Command& command) {
        if (command.code != Sim::Code::ReadRegister || command.address() != Reg::Width)
            return Sim::Reply{};
        read.add(command);
        return Sim::Reply{.pending = 60s, .delay = 59s};
    });
    auto value = std::async(std::launch::async, [&] { return readRegister(device, Reg::Width); });
    const Sim::Command pending = read.atLeast(1).at(0);

    stream->host->requestPacketResend(0, 7, 2, 5, false);
    EXPECT_TRUE(camera.waitUntil([&] { return !camera.resendRequests().empty(); }));
    const auto id = pending.requestId;
    rig.link()
        .openSocket(camera.address())
        .send(pending.from, Sim::Bytes{0, 0, 0, 0x81, 0, 4, uint8_t(id >> 8), uint8_t(id), 0, 0, 0, 42});
    EXPECT_EQ(value.get(), 42u);
    EXPECT_EQ(camera.resendRequests(), (std::vector<Sim::ResendRequest>{{7, 2, 5}}));
    camera.setCommandScript({});
}

TEST_F(StreamChannel, StreamEventsOfTheTwoKindsReachTheSubscriberWhileTheDeviceLives)
{
    Collected<uint64_t> blocks;
    device->attachStreamEvent([&](const structStreamEventInfo& event) { blocks.add(event.blockId); });
    const auto host = stream->host;
    host->pushStreamEvent({.kind = 4, .blockId = 1});
    host->startStreamEvents();
    host->pushStreamEvent({.kind = 2, .blockId = 2});
    host->pushStreamEvent({.kind = 4, .blockId = 3});
    host->pushStreamEvent({.kind = 8, .blockId = 4});
    EXPECT_EQ(blocks.atLeast(2), (std::vector<uint64_t>{3, 4}));

    device.reset();
    EXPECT_FALSE(stream->socket);
    EXPECT_FALSE(host->getRegisterHostOrder(Reg::Width));
}

TEST_F(StreamChannel, StreamEventsThatTheSubscriberDoesNotWantAreNotQueued)
{
    Collected<uint64_t> blocks;
    device->attachStreamEvent([&](const structStreamEventInfo& event) { blocks.add(event.blockId); });
    const auto host = stream->host;
    host->startStreamEvents();
    device->setStreamEventDemand(false);
    host->pushStreamEvent({.kind = 4, .blockId = 1});
    host->pushStreamEvent({.kind = 8, .blockId = 2});
    device->setStreamEventDemand(true);
    host->pushStreamEvent({.kind = 4, .blockId = 3});
    // The queue keeps its order, so the first one delivered would be an unwanted one.
    EXPECT_EQ(blocks.atLeast(1), (std::vector<uint64_t>{3}));
}

TEST(ControlOnTheWire, TsharkDecodesAWholeSession)
{
    Sim::Rig rig;
    Sim::Camera& camera = rig.addCamera();
    Witness witness(rig.link().name());

    const TLDevicePtr device = deviceOn(rig.link());
    ASSERT_TRUE(device->forceIpAddress("192.168.10.50", "255.255.255.0", "192.168.10.254"));
    open(device);
    ASSERT_EQ(device->writeUserPrivateData(reinterpret_cast<const uint8_t*>("hello"), 5), 5u);
    ASSERT_TRUE(device->openMessageChannel(0));
    // tshark learns the message port only from a request that writes it first.
    ASSERT_TRUE(writeRegister(device, Reg::MessagePort, camera.peek(Reg::MessagePort)));
    camera.sendEvent({0x9001});
    camera.sendEvent({0x9100, 1, 1, {1, 2, 3, 4}});
    const IdleStreamPtr stream = idleStreamOf(device);
    stream->host->requestPacketResend(0, 7, 2, 5, false);
    stream->host->requestPacketResend(0, 0x1'0000'0007, 3, 70000, true);
    ASSERT_TRUE(camera.waitUntil([&] {
        const auto reads = camera.commands(Sim::Code::ReadRegister);
        return camera.counters().eventsAcknowledged == 2 &&
               std::ranges::count(reads, Reg::Privilege, &Sim::Command::address) > 0;
    }));
    ASSERT_TRUE(device->disConnect());

    const std::string fromHost = "ip.src == 192.168.10.1 && !icmp && ";
    std::set<std::string> sent;
    for (const auto& row : witness.fields(fromHost + "gvcp", {"gvcp.cmd.command", "gvcp.ack"}))
        sent.insert(row[0] + row[1]);
    EXPECT_EQ(sent, (std::set<std::string>{"0x0002", "0x0004", "0x0040", "0x0080", "0x0082", "0x0084", "0x0086",
                                           "0x00c1", "0x00c3"}));
    EXPECT_EQ(witness
                  .fields(fromHost + "gvcp.cmd.command == 0x0004",
                          {"gvcp.cmd.forceip.macaddress", "gvcp.cmd.forceip.ip", "gvcp.cmd.forceip.defaultgateway"})
                  .front(),
              (std::vector<std::string>{camera.mac(), "192.168.10.50", "192.168.10.254"}));
    EXPECT_EQ(witness.fields(fromHost + "gvcp.cmd.command == 0x0040",
                             {"gvcp.cmd.resend.blockid", "gvcp.cmd.resend.extendedblockid",
                              "gvcp.cmd.resend.firstpacketid", "gvcp.cmd.resend.lastpacketid"}),
              (Witness::Rows{{"0x0007", "", "0x000002", "0x000005"},
                             {"", "0x0000000100000007", "0x00000003", "0x00011170"}}));
    EXPECT_EQ(witness.values(fromHost + "gvcp.cmd.command == 0x0082 && gvcp.bootstrap.control.controlaccess",
                             "gvcp.bootstrap.control.controlaccess"),
              (std::vector<std::string>{"1", "0"}));
    EXPECT_EQ(witness.malformed(), "");
}
