#include "DeviceFixture.h"

#include <algorithm>
#include <atomic>
#include <thread>

using namespace Korva;
using namespace Korva::KRGenTL;
namespace Reg = Sim::Reg;

namespace {

struct Received {
    SEventParam event;
    Sim::Bytes bytes;
};

struct MessageChannel : testing::Test {
    MessageChannel()
    {
        device->attachEvent([this](const SEventParam& event) {
            events.add({event, {event.data, event.data + std::max(event.dataLength, event.eventSize)}});
        });
        // So that the camera does not repeat an event that a busy machine acknowledges late.
        camera.poke(Reg::MessageTimeout, 20'000);
        EXPECT_TRUE(device->openMessageChannel(0));
    }

    Sim::Rig rig;
    Sim::Camera& camera = rig.addCamera();
    Collected<Received> events;
    TLDevicePtr device = openedOn(rig.link());
};

} // namespace

TEST_F(MessageChannel, DeliversAndAcknowledgesEveryFormOfEvent)
{
    camera.sendEvents({{0x9001, 5, 100}, {0x9002, 6, 200}, {0x9003, 7, 300, {}, 1}});
    camera.sendEvents({{0x9100, 0x1'0000'0008, 0x2'0000'0009}}, true);
    camera.sendEvent({0x900F, 9, 500, {1, 2, 3, 4}});
    ASSERT_TRUE(camera.waitUntil([&] { return camera.counters().eventsAcknowledged == 3; }));

    using Row = std::tuple<int, int, uint64_t, uint64_t, uint32_t, uint32_t, uint32_t>;
    std::vector<Row> rows;
    const auto received = events.atLeast(5);
    for (const auto& [e, bytes] : received)
        rows.emplace_back(e.eventId, e.channelId, e.blockId, e.timeStamp, e.dataLength, e.eventSize, e.headerSize);
    EXPECT_EQ(rows, (std::vector<Row>{{0x9001, 0xFFFF, 5, 100, 48, 16, 16},
                                      {0x9002, 0xFFFF, 6, 200, 0, 16, 16},
                                      {0x9003, 1, 7, 300, 0, 16, 16},
                                      {0x9100, 0xFFFF, 0x1'0000'0008, 0x2'0000'0009, 24, 24, 24},
                                      {0x900F, 0xFFFF, 9, 500, 20, 20, 16}}));
    EXPECT_EQ(Sim::get32(received.back().bytes, 16), 0x01020304u);

    EXPECT_TRUE(device->closeMessageChannel(0));
    EXPECT_EQ(camera.peek(Reg::MessagePort), 0u);
}

TEST_F(MessageChannel, StrangersAndLiesGiveNoEvents)
{
    const Sim::Endpoint host{camera.peek(Reg::MessageAddress), static_cast<uint16_t>(camera.peek(Reg::MessagePort))};
    Sim::Bytes forged{0x42, 1, 0, 0xC0, 0, 16, 0, 1, 0, 0, 0x66, 0x66};
    forged.resize(24);
    ASSERT_TRUE(rig.link().openSocket("192.168.10.99").send(host, forged));

    const Sim::Socket fromCamera = rig.link().openSocket(camera.address());
    for (const size_t size : {0, 7, 23, 2000}) {
        forged.resize(size);
        fromCamera.send(host, forged);
    }
    camera.sendEvents({{0x9001}}, false, [](Sim::Bytes& command) { command[4] = command[5] = 0xFF; });
    camera.sendEvent({0x9100});

    const auto received = events.atLeast(2);
    ASSERT_GE(received.size(), 2u);
    EXPECT_EQ(received[0].event.eventId, 0x9001);
    EXPECT_EQ(received[0].bytes.size(), 16u);
    EXPECT_EQ(received[1].event.eventId, 0x9100);
}

TEST_F(MessageChannel, ClosesUnderTrafficAndFromItsOwnSubscriber)
{
    std::jthread traffic([&](const std::stop_token& stop) {
        for (int i = 0; i < 200'000 && !stop.stop_requested(); ++i) {
            camera.sendEvent({0x9100, 1, 1, Sim::Bytes(100)});
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    for (int round = 0; round < 10; ++round) {
        const size_t before = events.atLeast(0).size();
        ASSERT_GT(events.atLeast(before + 1).size(), before);
        ASSERT_TRUE(round % 2 ? device->closeMessageChannel(0) : device->disConnect());
        open(device);
        ASSERT_TRUE(device->openMessageChannel(0));
    }

    std::atomic<bool> closed = false;
    const ITLDevice::EventProc closer = [&](const SEventParam&) { closed = device->closeMessageChannel(0); };
    ASSERT_TRUE(device->attachEvent(closer));
    EXPECT_TRUE(eventually([&] { return closed.load(); }));
    EXPECT_TRUE(device->detachEvent(closer, true));
    EXPECT_EQ(camera.peek(Reg::MessagePort), 0u);
}
