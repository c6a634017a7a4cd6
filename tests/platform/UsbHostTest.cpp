/*
 * Checks the USB host interface against the machine's own host, whose devices are not known
 * beforehand, and against a simulated bus. Rig plugs an Echo into that bus at 2-1.4, and what a
 * test sends to an OUT endpoint comes back through the bus for a later IN transfer to collect.
 * Completions and watch notices are gathered in atomics or under a mutex and awaited with
 * eventually.
 */
#include "platform/UsbHost.h"

#include "sim/usb/UsbBus.h"
#include "support/Environment.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace Korva::Platform;
using namespace std::chrono_literals;

namespace {

/// Echoes each OUT transfer on IN endpoint 0x81, one byte longer.
class Echo : public Sim::UsbFunction {
public:
    UsbDeviceRecord describe() const override
    {
        UsbDeviceRecord record;
        record.speed = UsbSpeed::super;
        // A USB device descriptor is 18 bytes long, the size that the test of the system host also
        // expects.
        record.deviceDescriptor.assign(18, 1);
        // The flag is copied at each call, so a test can withdraw the permission after the device
        // has been plugged in and opened.
        record.mayOpen = mayOpen;
        return record;
    }
    void received(uint8_t endpoint, Sim::ByteView data) override
    {
        Sim::Bytes answer(data.begin(), data.end());
        // The endpoint at the end sets the answer apart from what was sent: 7, 8, 9 on endpoint
        // 0x01 comes back as 7, 8, 9, 1.
        answer.push_back(endpoint);
        bus->send("2-1.4", 0x81, answer);
    }
    // This does not own the bus. The bus is given a shared pointer to this object, and a shared
    // pointer back could keep both alive.
    Sim::UsbBus* bus = nullptr;
    bool mayOpen = true;
};

struct Rig {
    Rig()
    {
        // Set before the plug, so that received() has a bus to answer on.
        echo->bus = bus.get();
        bus->plug("2-1.4", echo);
    }
    std::unique_ptr<UsbDevice> open()
    {
        UsbOpenFailure failure{};
        auto device = bus->open("2-1.4", failure);
        EXPECT_EQ(failure, UsbOpenFailure::none);
        return device;
    }
    std::shared_ptr<Sim::UsbBus> bus = std::make_shared<Sim::UsbBus>();
    std::shared_ptr<Echo> echo = std::make_shared<Echo>();
};

} // namespace

TEST(UsbHost, TheSystemHostListsWhatThereIsAndOpensNothingThatIsNot)
{
    const auto records = usbHost()->list();
    // The list may be empty, and then the loop checks nothing.
    for (const auto& record : records)
        EXPECT_EQ(record.deviceDescriptor.size(), 18u) << usbPortPath(record);
    UsbOpenFailure failure{};
    EXPECT_EQ(usbHost()->open("250-9.9.9", failure), nullptr);
    EXPECT_EQ(failure, UsbOpenFailure::absent);
}

TEST(UsbHost, PortPathsNameTheSocketAndSpeedsTheirClass)
{
    UsbDeviceRecord record;
    record.bus = 3;
    record.portChain = {1, 12, 4};
    EXPECT_EQ(usbPortPath(record), "3-1.12.4");
    // The faster class shares its text with super, and an unknown speed gives an empty text, not a
    // null pointer.
    EXPECT_STREQ(usbSpeedText(UsbSpeed::superPlus), "Super");
    EXPECT_STREQ(usbSpeedText(UsbSpeed::high), "High");
    EXPECT_STREQ(usbSpeedText(UsbSpeed::unknown), "");
}

TEST(SimulatedUsbBus, ListsPlacesAndCarriesTransfersBothWays)
{
    Rig rig;
    const auto records = rig.bus->list();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(usbPortPath(records[0]), "2-1.4");

    const auto device = rig.open();
    ASSERT_NE(device, nullptr);
    uint8_t out[3] = {7, 8, 9};
    EXPECT_EQ(device->transfer(0x01, out, 1s).status, UsbStatus::completed);
    uint8_t in[1024] = {};
    const auto answer = device->transfer(0x81, in, 1s);
    EXPECT_EQ(answer.status, UsbStatus::completed);
    ASSERT_EQ(answer.length, 4u);
    EXPECT_EQ(in[3], 0x01);

    // The one answer has been taken, so nothing is left to complete this transfer.
    EXPECT_EQ(device->transfer(0x81, in, 20ms).status, UsbStatus::timedOut);
}

TEST(SimulatedUsbBus, OverflowsStallsAndRefusalsAreTheHostsToSee)
{
    Rig rig;
    const auto device = rig.open();
    rig.bus->send("2-1.4", 0x81, Sim::Bytes(100, 5));
    uint8_t small[10];
    const auto overflow = device->transfer(0x81, small, 1s);
    EXPECT_EQ(overflow.status, UsbStatus::overflow);
    EXPECT_EQ(overflow.length, 0u) << "what fitted of the packet that overflowed is lost";

    rig.bus->setFaults("2-1.4", 0x81, {.stallNext = true});
    uint8_t in[1024];
    EXPECT_EQ(device->transfer(0x81, in, 1s).status, UsbStatus::stalled);
    EXPECT_EQ(device->transfer(0x81, in, 1s).status, UsbStatus::stalled) << "the endpoint stays halted";
    EXPECT_TRUE(device->clearHalt(0x81));
    // A timeout in place of a stall shows that the endpoint works again, and that the packet that
    // overflowed is not delivered a second time.
    EXPECT_EQ(device->transfer(0x81, in, 20ms).status, UsbStatus::timedOut);

    rig.bus->setFaults("2-1.4", 0x81, {.refuseSubmissions = true});
    auto transfer = device->newTransfer(0x81, [](UsbCompletion) {});
    // The refusal is the result of submit itself, and the bus counts it.
    EXPECT_EQ(transfer->submit(in, 0ms), UsbSubmit::noMemory);
    EXPECT_EQ(rig.bus->refusals(), 1u);

    rig.echo->mayOpen = false;
    UsbOpenFailure failure{};
    EXPECT_EQ(rig.bus->open("2-1.4", failure), nullptr);
    EXPECT_EQ(failure, UsbOpenFailure::noPermission);
}

TEST(SimulatedUsbBus, AnUnplugEndsTransfersAndAReplugNeedsANewOpen)
{
    Rig rig;
    std::mutex mutex;
    std::vector<std::pair<std::string, bool>> notices;
    // The watch begins after Rig has plugged the device in, so the first notice is the unplug.
    rig.bus->watch([&](const std::string& path, bool arrived) {
        const std::lock_guard lock(mutex);
        notices.emplace_back(path, arrived);
    });
    const auto device = rig.open();
    // Minus one means that the transfer has not ended.
    std::atomic<int> ended = -1;
    uint8_t in[1024];
    auto transfer =
        device->newTransfer(0x81, [&](UsbCompletion completion) { ended = static_cast<int>(completion.status); });
    // The 0ms sets no time limit, so the transfer stays pending until the unplug ends it.
    ASSERT_EQ(transfer->submit(in, 0ms), UsbSubmit::submitted);
    rig.bus->unplug("2-1.4");
    ASSERT_TRUE(eventually([&] { return ended == static_cast<int>(UsbStatus::noDevice); }));
    EXPECT_TRUE(rig.bus->list().empty());

    rig.bus->plug("2-1.4", rig.echo);
    EXPECT_EQ(transfer->submit(in, 0ms), UsbSubmit::noDevice) << "the old handle stays dead";
    EXPECT_NE(rig.open(), nullptr);
    ASSERT_TRUE(eventually([&] {
        const std::lock_guard lock(mutex);
        return notices.size() == 2;
    }));
    // Nothing is plugged or unplugged after the second notice, so the list is read here without
    // the lock.
    EXPECT_EQ(notices[0], std::make_pair(std::string("2-1.4"), false));
    EXPECT_EQ(notices[1], std::make_pair(std::string("2-1.4"), true));
}

TEST(SimulatedUsbBus, ACancelledTransferEndsAtOnceThoughAnEarlierOneStillWaits)
{
    Rig rig;
    const auto device = rig.open();
    std::atomic<int> first = -1;
    std::atomic<int> second = -1;
    // Declared before the transfers, the buffers are destroyed after them.
    uint8_t in[2][1024];
    // Made in this order, the waiting one goes first at the end, whatever the test found.
    auto cancelled = device->newTransfer(0x81, [&](UsbCompletion done) { second = static_cast<int>(done.status); });
    auto waiting = device->newTransfer(0x81, [&](UsbCompletion done) { first = static_cast<int>(done.status); });
    // Submitted first, this one is ahead on the endpoint, and the cancelled one must end without
    // waiting for its turn.
    ASSERT_EQ(waiting->submit(in[0], 0ms), UsbSubmit::submitted);
    ASSERT_EQ(cancelled->submit(in[1], 0ms), UsbSubmit::submitted);
    cancelled->cancel();
    ASSERT_TRUE(eventually([&] { return second == static_cast<int>(UsbStatus::cancelled); }));
    EXPECT_EQ(first, -1) << "the first still waits for the device";
    // The data reaches the first transfer, so cancelling the second took nothing from it.
    rig.bus->send("2-1.4", 0x81, Sim::Bytes(4, 1));
    ASSERT_TRUE(eventually([&] { return first == static_cast<int>(UsbStatus::completed); }));
}
