/*
 * Tests finding GigE cameras through an adapter and changing their IP address, run against
 * simulated links and cameras. A test usually builds a Sim::Rig first, adds links and cameras to
 * it, takes the adapter of a link with adapterOn and then discovers, so the cameras must stand
 * before the discovery that is to find them. Results are checked from both ends: the CTLInfo
 * records that the adapter lists, and the commands, registers and control state that the simulated
 * camera saw. The last test replaces the rig with a fake filter driver and hand-made adapter
 * records.
 */
#include "DeviceFixture.h"

#include "core/LoggedLines.h"
#include "platform/Driver.h"
#include "qxsdk/component/Component.h"
#include "support/LoggedLines.h"
#include "transport/contract/TLSystem.h"
#include "transport/gige/GigeSystem.h"

#include <map>

using namespace Korva;
using namespace Korva::KRGenTL;

namespace {

using Listing = std::map<std::string, std::string>;

/// "IP Configuration" by "IP Address".
Listing listing(const std::vector<CTLInfo>& devices)
{
    Listing result;
    for (const CTLInfo& device : devices)
        EXPECT_TRUE(result.emplace(device.value("IP Address"), device.value("IP Configuration")).second);
    return result;
}

/// A filter driver that serves every adapter, and notes the addresses that it is asked about.
struct ServingDriver final : Platform::Driver {
    struct Open final : Platform::Device {
        explicit Open(ServingDriver& owner) : driver(owner) {}
        Platform::RequestResult request(uint32_t code, std::span<const uint8_t> in, std::span<uint8_t>,
                                        std::chrono::milliseconds) override
        {
            static constexpr uint32_t ServesAdapter = 0x17005C;
            if (code != ServesAdapter)
                return Platform::RequestResult::refused;
            // The request may come from another thread than the test's, so the note is taken under
            // the owner's mutex. The bytes are copied because the span belongs to the caller.
            const std::lock_guard lock(driver.mutex);
            driver.asked.emplace_back(in.begin(), in.end());
            return Platform::RequestResult::done;
        }
        std::shared_ptr<const void> lentMemory() override { return nullptr; }
        // A plain reference: the driver has to outlive each device it opened. The test sees to
        // that by holding the driver in a shared_ptr for the whole row.
        ServingDriver& driver;
    };

    std::vector<std::string> list() override { return {"filter"}; }
    std::unique_ptr<Platform::Device> open(const std::string&) override { return std::make_unique<Open>(*this); }
    void listen(Listener) override {}
    std::optional<std::string> version() override { return "1"; }

    std::mutex mutex;
    std::vector<std::vector<uint8_t>> asked;
};

const std::string valid = "Valid";
const std::string invalid = "Invalid On This Interface";

} // namespace

TEST(GigeSystem, TheSystemAndEachInterfaceExistOnce)
{
    registerGigeFactories();
    const auto system = [] { return Component::getComponentInstance<ITLSystem>(Component::ClassID("GigeVision"), ""); };
    // The raw address is kept for comparison, and the lambda asks the factory anew on each call.
    // Equal addresses thus show that repeated requests lead to one object.
    ITLSystem* const first = system().get();
    EXPECT_EQ(system().get(), first);
    EXPECT_TRUE(system()->initSystem());
    EXPECT_STREQ(system()->getVersion().name, "GigeVisionSystem");

    Sim::Rig rig;
    // Holding the first adapter while the others are requested rules out that a released object's
    // memory is reused and makes two different adapters look equal.
    const TLInterfacePtr adapter = adapterOn(rig.addLink());
    EXPECT_TRUE(adapterOn(rig.link()) == adapter);
    EXPECT_FALSE(adapterOn(rig.addLink()) == adapter);
}

TEST(GigeInterface, EachCameraIsListedOnItsOwnAdapterWithoutADefaultRoute)
{
    Sim::Rig rig;
    // The name is exactly 16 characters long and so fills the name field of a discovery answer
    // with no terminating zero. Reading it as a zero-terminated string would run into what
    // follows.
    rig.addCamera(rig.addLink(), {.userName = "sixteen letters!"});
    rig.addCamera(rig.addLink());
    rig.addCamera(rig.link(1), {.address = "10.9.8.7", .mask = "255.0.0.0"});
    rig.addCamera(rig.link(1), {.address = "192.168.11.200", .mask = "255.255.255.128"});
    // A precondition of the test: with a default route present, packets for foreign subnets could
    // leave by it and the result would no longer show that discovery works without one.
    ASSERT_EQ(runCommand("ip route show default").output, "");

    const auto first = discover(adapterOn(rig.link(0)));
    EXPECT_EQ(listing(first), (Listing{{"192.168.10.2", valid}}));
    EXPECT_EQ(listing(discover(adapterOn(rig.link(1)), 3)),
              (Listing{{"192.168.11.2", valid}, {"10.9.8.7", invalid}, {"192.168.11.200", invalid}}));

    const Listing expected{{"MAC", "02:51:58:00:00:01"},
                           {"Subnet Mask", "255.255.255.0"},
                           {"Vendor", "QXSDK"},
                           {"Model", "SimCam"},
                           {"Version", "1.0.0"},
                           {"Manufacture Info", "Simulated camera"},
                           {"Serial Number", "SIM0001"},
                           {"User Defined Name", "sixteen letters!"},
                           {"Interface Name", "Network Card Interface " + macOf(rig.link()) + "[192.168.10.1]"}};
    for (const auto& [name, value] : expected)
        EXPECT_EQ(first[0].value(name), value) << name;
}

TEST(GigeInterface, AdaptersThatShareASubnetEachReachTheirOwnCamera)
{
    Sim::Rig rig;
    rig.addCamera(rig.addLink());
    // Both adapters now sit in 192.168.10.x, so the destination address alone does not tell which
    // link to use. The serial number and the control state below prove that the traffic went out
    // on the second one.
    Sim::Camera& second = rig.addCamera(rig.addLink({.hostAddress = "192.168.10.100"}));

    const TLDevicePtr device = openedOn(rig.link(1));
    EXPECT_EQ(infoOf(device).value("Serial Number"), "SIM0002");
    EXPECT_TRUE(second.isControlled());
}

TEST(GigeInterface, OnlyWholeSuccessfulAnswersCountAndEachOnce)
{
    Sim::Rig rig;
    // One camera for each reply, in this order: answered twice, answered with an error status, one
    // byte short, and with the last byte of the acknowledge id changed so that it matches no
    // request. Just the first camera may be listed, and once.
    const Sim::Reply replies[] = {{.copies = 2},
                                  {.status = Sim::Status::NotImplemented},
                                  {.tamper = [](Sim::Bytes& answer) { answer.pop_back(); }},
                                  {.tamper = [](Sim::Bytes& answer) { ++answer[7]; }}};
    for (const Sim::Reply& reply : replies)
        rig.addCamera().setCommandScript([reply](const Sim::Command&) { return reply; });

    EXPECT_EQ(listing(discover(adapterOn(rig.link()))), (Listing{{"192.168.10.2", valid}}));
}

TEST(GigeInterface, UnicastHasAListOfItsOwnAndRefusesTargetsThatAreNoDevice)
{
    Sim::Rig rig;
    rig.addCamera();
    Sim::Camera& asked = rig.addCamera();
    const TLInterfacePtr adapter = adapterOn(rig.link());
    // This fills the broadcast list with both cameras. The end of the test reads it again to show
    // that the unicast discoveries in between have left it alone.
    discover(adapter, 2);

    // As behind a translating router, the camera knows itself under another address.
    asked.setCommandScript([](const Sim::Command&) { return Sim::Reply{.tamper = [](Sim::Bytes& a) { a[44] = 10; }}; });
    useUnicast(adapter, "192.168.10.3");
    EXPECT_EQ(listing(discover(adapter)), (Listing{{"192.168.10.3", valid}}));
    // An exact comparison, so the request to a single camera may carry no flag besides the one
    // that asks for an acknowledgement.
    EXPECT_EQ(asked.commands(Sim::Code::Discovery).back().flags, Sim::Flag::Acknowledge);

    // Loopback, multicast, a zero network, an address of three numbers and one with a number
    // beyond 255: each must make the discovery itself fail, not merely return an empty list.
    for (const char* target : {"127.0.0.1", "224.0.0.1", "0.1.2.3", "192.168.10", "192.168.100.1000"}) {
        useUnicast(adapter, target);
        EXPECT_FALSE(adapter->discoveryDeviceList()) << target;
    }
    adapter->setDiscoveryMode(discoveryUndefined, {});
    EXPECT_FALSE(adapter->discoveryDeviceList());

    std::vector<CTLInfo> devices;
    adapter->setDiscoveryMode(discoveryBroadcast, {});
    // No discovery runs between the change of mode and this call, so the two devices can come only
    // from the earlier broadcast.
    adapter->getDeviceList(devices);
    EXPECT_EQ(devices.size(), 2u);
}

TEST(GigeInterface, ExtendedDiscoveryAsksForEachPartAndFindsTheDevicesOwnPort)
{
    Sim::Rig rig;
    Sim::Camera& camera = rig.addCamera({.controlPort = 4000});
    const TLInterfacePtr adapter = adapterOn(rig.link());
    // The text is split at the semicolon, and each part goes out in a request of its own: "ab"
    // first, then "c".
    adapter->setDiscoveryMode(discoveryExtendedBroadcast, {.extended = {0, "ab;c", ""}});

    const auto devices = discover(adapter);
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].value("Extended Gvcp Port"), "4000");
    // The device may be listed after its answer to the first part, so the second request is waited
    // for before the log is read.
    ASSERT_TRUE(camera.waitUntil([&] { return camera.commands(Sim::Code::ExtendedDiscovery).size() >= 2; }));
    const auto requests = camera.commands(Sim::Code::ExtendedDiscovery);
    Sim::Bytes payload{0, 0, 0, 0, 'a', 'b'};
    // Resizing pads with zeros: four zero bytes, the two letters, then 26 zeros up to the 32 bytes
    // of the request.
    payload.resize(32);
    EXPECT_EQ(requests[0].payload, payload);
    EXPECT_EQ(requests[1].payload[4], 'c');

    // The same camera, but named with a port at which nobody but this test listens.
    const Sim::Socket listener = rig.link().openSocket(camera.address(), 4001);
    CTLInfo info = devices[0];
    info.updateMetaValue("Extended Gvcp Port", "4001");
    uint32_t length = 4;
    // Nobody answers at port 4001, so the outcome of the write is ignored. What counts is that its
    // datagram reaches the listener, which shows that the record's port is used instead of the
    // standard one.
    makeDevice(info, adapter)->setRegister(Sim::Reg::Width, 0, length, false);
    EXPECT_TRUE(listener.receive(std::chrono::seconds(20)));
}

TEST(ForceIp, ACameraOnAForeignSubnetIsListedInvalidThenForcedThenConnected)
{
    Sim::Rig rig;
    rig.addLink();
    Sim::Camera& camera = rig.addCamera(rig.addLink(), {.address = "10.9.8.7", .mask = "255.0.0.0"});
    const TLDevicePtr device = deviceOn(rig.link(1));
    uint32_t permission = 0;
    // The query succeeds although the camera cannot be reached by ordinary traffic; the unknown
    // permission is the answer. Connecting, in contrast, has to fail with a configuration error.
    EXPECT_TRUE(device->getAccessPermission(permission));
    EXPECT_EQ(permission, accessPermissionUnknown);
    EXPECT_FALSE(device->connect(accessPermissionControl));
    EXPECT_EQ(Infra::getLastError(), TLError::InvalidConfiguration);

    // The first change moves the camera from one foreign subnet to another. The command therefore
    // has to work without a usable route, and the record must stay invalid afterwards.
    ASSERT_TRUE(device->forceIpAddress("172.16.0.5", "255.255.0.0", "172.16.0.1")) << lastError();
    EXPECT_EQ(infoOf(device).value("IP Configuration"), invalid);
    EXPECT_EQ(camera.peek(Sim::Reg::CurrentGateway), Sim::ipv4("172.16.0.1"));

    // Mask and gateway may be left out together, whereas leaving out just one is refused, as the
    // table in BadOrUnchangedSettingsNeverReachTheCamera shows.
    ASSERT_TRUE(device->forceIpAddress("192.168.11.50", nullptr, nullptr)) << lastError();
    EXPECT_EQ(camera.address(), "192.168.11.50");
    std::vector<CTLInfo> devices;
    // The list is read without a new discovery, so the forced address must have replaced the old
    // entry in the adapter's list as well as in the device's own record.
    adapterOn(rig.link(1))->getDeviceList(devices);
    EXPECT_EQ(listing(devices), (Listing{{"192.168.11.50", valid}}));
    EXPECT_TRUE(devices[0] == infoOf(device));

    open(device);
    EXPECT_TRUE(camera.isControlled());
    // Once the camera is under control its address may not be changed any more; the call fails and
    // the camera keeps 192.168.11.50.
    EXPECT_FALSE(device->forceIpAddress("192.168.11.51", nullptr, nullptr));
    EXPECT_EQ(camera.address(), "192.168.11.50");
}

TEST(ForceIp, WorksOnACameraFoundByUnicastEvenAfterTheNextSuchDiscovery)
{
    Sim::Rig rig;
    Sim::Camera& camera = rig.addCamera(rig.addLink({.hostAddress = "192.168.77.1"}));
    const TLInterfacePtr adapter = adapterOn(rig.link());
    useUnicast(adapter, camera.address());
    const TLDevicePtr device = makeDevice(discover(adapter).front(), adapter);
    EXPECT_TRUE(device->forceIpAddress("192.168.77.50", nullptr, nullptr)) << lastError();

    // Nobody has this address, so the adapter's unicast list becomes empty. The device must go on
    // working from its own record and not from an entry in that list.
    useUnicast(adapter, "192.168.77.99");
    ASSERT_TRUE(discover(adapter, 0).empty());
    EXPECT_TRUE(device->forceIpAddress("192.168.77.51", nullptr, nullptr)) << lastError();
    EXPECT_EQ(camera.address(), "192.168.77.51");
}

TEST(ForceIp, BadOrUnchangedSettingsNeverReachTheCamera)
{
    Sim::Rig rig;
    Sim::Camera& camera = rig.addCamera();
    const TLDevicePtr device = deviceOn(rig.link());

    const char* const mask = "255.255.255.0";
    const char* const none = "0.0.0.0";
    const char* const format = "IP address or subnet mask format error.";
    const struct {
        const char *address, *mask, *gateway, *reason;
    } cases[] = {
        {nullptr, mask, none, "IpAddress or SubnetMask or Gateway is NULL."},
        {"192.168.10.9", mask, nullptr, "SubnetMask or Gateway is NULL."},
        {"192.168.10", mask, none, format},
        {"192.168.10.9", "255.0.255.0", none, format},
        {"192.168.10.9", mask, "router", format},
        {"192.168.10.0", mask, none, "Cannot assign the device IP Address to be the same as its subnet."},
        {"230.1.1.1", mask, none, "IP addresses in the 224.*.*.* to 255.*.*.* range cannot be assigned to a device."},
        {"192.168.10.1", mask, none, "Device IP address should differ from Interface IP address."},
    };
    for (const auto& row : cases) {
        EXPECT_FALSE(device->forceIpAddress(row.address, row.mask, row.gateway));
        EXPECT_EQ(lastError(), std::string("0x3 ") + row.reason);
    }
    // Asking for the address the camera already has counts as success, but nothing is sent. The
    // empty log below covers this call and all the rows before it.
    EXPECT_TRUE(device->forceIpAddress("192.168.10.2", mask, none));
    EXPECT_TRUE(camera.commands(Sim::Code::ForceIp).empty());

    // Only the force command is denied; other commands still get status 0. That lets the test show
    // that a refused change leaves the record untouched and the device able to connect.
    camera.setCommandScript([](const Sim::Command& command) {
        return Sim::Reply{.status = command.code == Sim::Code::ForceIp ? Sim::Status::AccessDenied : uint16_t{0}};
    });
    EXPECT_FALSE(device->forceIpAddress("192.168.10.9", mask, none));
    EXPECT_EQ(infoOf(device).value("IP Address"), "192.168.10.2");
    EXPECT_TRUE(device->connect(accessPermissionControl));
}

/// The filter driver is asked about an adapter's address only when it reads as six bytes; any other text is told.
TEST(GigeInterface, AsksTheFilterDriverOnlyAboutAWholeAddress)
{
    registerGigeFactories();
    using Bytes = std::vector<uint8_t>;
    const std::tuple<std::optional<std::string>, bool, std::vector<Bytes>, std::vector<std::string>> cases[] = {
        {"02:51:58:0a:0b:0c", true, {{0x02, 0x51, 0x58, 0x0a, 0x0b, 0x0c}}, {}},
        {"02:51:58:0a:0b", false, {}, {"error device mac address error [02:51:58:0a:0b]"}},
        {"", false, {}, {"error device mac address error []"}},
        {std::nullopt, false, {}, {}},
    };
    for (const auto& [mac, installed, asked, lines] : cases) {
        SCOPED_TRACE(mac.value_or("no MAC"));
        // A new driver for each row, so its notes hold the questions of that row alone. It is
        // installed before the adapter is created.
        const auto driver = std::make_shared<ServingDriver>();
        Platform::installDriver(Platform::DriverFamily::gigeFilter, driver);
        CTLInfo record{{"IP Address", "192.168.70.2"}, {"Subnet Mask", "255.255.255.0"}};
        if (mac)
            record.addMeta("MAC", *mac);
        const auto adapter =
            Component::getComponentInstance<ITLInterface>(record, Component::ClassID("GigeVision"), "");
        ASSERT_TRUE(adapter);
        // Starts as the opposite of the expected value, so the check cannot pass unless the call
        // really assigned its result.
        bool answer = !installed;
        const std::string log = logWhile(DUzEre::priorityInfo, [&] { answer = adapter->isGigEDriverInstalled(); });
        EXPECT_EQ(answer, installed);
        EXPECT_EQ(driver->asked, asked);
        EXPECT_EQ(said(loggedLines(log, "mac address")), lines);
    }
    // The last row's fake would otherwise stay installed for tests that run later in the same
    // process.
    Platform::installDriver(Platform::DriverFamily::gigeFilter, nullptr);
}
