#include "core/registry/CameraInfo.h"
#include "core/registry/InterfaceInfo.h"
#include "core/registry/RegistryTesting.h"
#include "sim/Rig.h"
#include "support/Environment.h"

#include <algorithm>
#include <set>

using namespace RegistryTesting;

namespace {

using Adapter = CInternalGigEInterfaceInfo;

constexpr const char* FirstKey = "QXSDK:SIM0001";

CInternalSystem::List<Adapter> adapters()
{
    CInternalSystem::List<Adapter> list;
    registry().getGigEInterfaceInfoList(list);
    return list;
}

std::string adapterOf(const CameraPtr& camera)
{
    const auto adapter = registry().getGigEInterfaceInfoByCamera(camera);
    return adapter ? textOf(*adapter, &Adapter::getDescription) : "<none>";
}

Texts shellLines(const std::string& command)
{
    const CommandResult result = runCommand(command);
    EXPECT_EQ(result.status, 0) << command;
    Texts lines;
    std::istringstream output(result.output);
    for (std::string line; std::getline(output, line);)
        lines.push_back(line);
    return lines;
}

/// A discovery listens for only 50 ms, which a simulated camera on a busy machine can miss.
CameraList discoverUntil(size_t count, const std::function<CameraList()>& discovery)
{
    CameraList cameras;
    EXPECT_TRUE(eventually([&] { return (cameras = discovery()).size() == count; })) << cameras.size() << " found";
    return cameras;
}

CameraList broadcast()
{
    return discover(typeNic);
}

CameraList unicast(const std::string& address)
{
    CInternalSystem::_DiscoveryModeInfo modeInfo = {};
    address.copy(modeInfo.unicastIp, sizeof modeInfo.unicastIp);
    CameraList cameras;
    EXPECT_TRUE(registry().discoveryEx(cameras, CInternalSystem::discoveryUnicast, modeInfo));
    return cameras;
}

class GigEDiscovery : public testing::Test {
protected:
    void TearDown() override
    {
        CameraList cameras;
        registry().getCameraPtrAll(cameras);
        for (const CameraPtr& camera : cameras)
            camera->disConnect();
        rig.reset();
        unicast("192.168.10.2");
        unicast("192.168.11.2");
        broadcast();
    }

    std::optional<Sim::Rig> rig{std::in_place};
};

} // namespace

TEST_F(GigEDiscovery, AdapterRecordsMatchWhatIpShows)
{
    for (int count = 0; count < 4; ++count)
        rig->addLink();
    shellLines("set -e; ip addr add 10.0.0.5/8 dev qx0; ip addr add 172.16.1.1/20 dev qx0 label qx0:1;"
               "ip route add default via 10.0.0.1 metric 1; ip route add default via 192.168.10.254 metric 2;"
               "ip addr flush dev qx2; ip link set qx3 down");
    broadcast();

    Texts listed;
    std::map<std::string, std::string> maskAndGateway;
    for (const auto& adapter : adapters()) {
        const std::string address = textOf(*adapter, &Adapter::getIpAddress);
        listed.push_back(textOf(*adapter, &Adapter::getMacAddress) + "&" + address + " " +
                         textOf(*adapter, &Adapter::getDescription));
        maskAndGateway[address] =
            textOf(*adapter, &Adapter::getSubnetMask) + " " + textOf(*adapter, &Adapter::getGateway);
    }

    Texts shown = shellLines(R"(ip addr show up | awk '
        function flush() { if (mac != "" && !seen) print mac "&0.0.0.0 " name }
        /^[0-9]/ { flush(); name = $2; sub(/[@:].*/, "", name); mac = ""; seen = 0 }
        $1 == "link/ether" { mac = $2 }
        $1 == "inet" && mac != "" { sub(/\/.*/, "", $2); print mac "&" $2 " " name; seen = 1 }
        END { flush() }')");
    std::ranges::sort(shown);
    EXPECT_EQ(listed, shown);

    const std::map<std::string, std::string> expected = {
        {"192.168.10.1", "255.255.255.0 192.168.10.254"},
        {"10.0.0.5", "255.0.0.0 10.0.0.1"},
        {"172.16.1.1", "255.255.240.0 10.0.0.1"},
        {"192.168.11.1", "255.255.255.0 0.0.0.0"},
        {"0.0.0.0", "0.0.0.0 0.0.0.0"},
    };
    EXPECT_EQ(maskAndGateway, expected);
}

TEST_F(GigEDiscovery, AnAdapterKeepsItsRecordUntilItsSettingsChange)
{
    rig->addCamera();
    broadcast();
    const auto first = adapters()[0];
    discoverUntil(1, broadcast);
    EXPECT_EQ(adapters()[0].get(), first.get());

    shellLines("ip route add default via 192.168.10.254");
    discoverUntil(1, broadcast);
    EXPECT_EQ(textOf(*adapters()[0], &Adapter::getGateway), "192.168.10.254");
    EXPECT_EQ(textOf(*first, &Adapter::getGateway), "0.0.0.0");
    EXPECT_EQ(adapterOf(registry().getCameraPtr(FirstKey)), "qx0");
}

TEST_F(GigEDiscovery, ACameraOnTwoAdaptersIsListedOnceWithTheAdapterThatReachesIt)
{
    // One camera is at home on each adapter, so whichever is searched first, one is first seen as a stranger.
    Sim::Link& left = rig->addLink();
    Sim::Link& right = rig->addLink();
    rig->addCamera(left).plugInto(right);
    rig->addCamera(right).plugInto(left);

    CameraList cameras;
    EXPECT_TRUE(eventually([&] {
        cameras = broadcast();
        EXPECT_LE(cameras.size(), 2u);
        return cameras.size() == 2 && adapterOf(registry().getCameraPtr(FirstKey)) == "qx0" &&
               adapterOf(registry().getCameraPtr("QXSDK:SIM0002")) == "qx1";
    }));
    for (const CameraPtr& camera : cameras) {
        EXPECT_EQ(textOf(CInternalGigECameraInfo(camera), &CInternalGigECameraInfo::getIpconfig), "Valid");
        EXPECT_TRUE(camera->connect(CInternalCamera::accessPermissionControl));
    }
    // Both adapters did hear both.
    for (const size_t index : {0, 1}) {
        std::set<uint32_t> askers;
        for (const Sim::Command& command : rig->camera(index).commands(Sim::Code::Discovery))
            askers.insert(command.from.address);
        EXPECT_EQ(askers.size(), 2u);
    }
}

TEST_F(GigEDiscovery, ACameraOnTwoAdaptersOfOneSubnetIsListedOnce)
{
    rig->addCamera().plugInto(rig->addLink({.hostAddress = "192.168.10.200"}));
    discoverUntil(1, broadcast);
    for (int round = 0; round < 3; ++round)
        EXPECT_LE(broadcast().size(), 1u);
}

TEST_F(GigEDiscovery, RediscoveryKeepsTheObjectUntilTheCameraChanges)
{
    Sim::Camera& sim = rig->addCamera();
    // Found once first: an earlier test's camera of the same key may still be listed.
    discoverUntil(1, broadcast);
    CameraPtr camera;
    EXPECT_TRUE(eventually([&] {
        const CameraPtr before = registry().getCameraPtr(FirstKey);
        broadcast();
        camera = registry().getCameraPtr(FirstKey);
        if (!before || !camera)
            return false;
        EXPECT_EQ(camera.get(), before.get());
        return true;
    }));
    ASSERT_TRUE(camera);
    const CInternalGigECameraInfo info(camera);
    EXPECT_EQ(textOf(info, &CInternalGigECameraInfo::getMacAddress), sim.mac());
    EXPECT_EQ(textOf(info, &CInternalGigECameraInfo::getIpAddress), sim.address());

    sim.pokeText(Sim::Reg::UserName, "renamed");
    const CameraList renamed = discoverUntil(1, broadcast);
    ASSERT_EQ(renamed.size(), 1u);
    EXPECT_NE(renamed[0].get(), camera.get());
    EXPECT_EQ(renamed[0]->getName().str(), "renamed");
}

TEST_F(GigEDiscovery, AnOpenCameraStaysListedThoughItDoesNotAnswer)
{
    Sim::Camera& sim = rig->addCamera();
    const CameraList cameras = discoverUntil(1, broadcast);
    ASSERT_EQ(cameras.size(), 1u);
    ASSERT_TRUE(cameras[0]->connect(CInternalCamera::accessPermissionControl));

    sim.setCommandScript(
        [](const Sim::Command& command) { return Sim::Reply{.ignore = command.code == Sim::Code::Discovery}; });
    const CameraList again = broadcast();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].get(), cameras[0].get());
    EXPECT_TRUE(sim.isControlled());

    ASSERT_TRUE(cameras[0]->disConnect());
    EXPECT_TRUE(broadcast().empty());
    EXPECT_FALSE(registry().getCameraPtr(FirstKey));
}

TEST_F(GigEDiscovery, AnOpenCameraSurvivesBeingHeardOnlyByAForeignAdapter)
{
    Sim::Camera& sim = rig->addCamera();
    const CameraList cameras = discoverUntil(1, broadcast);
    ASSERT_EQ(cameras.size(), 1u);
    ASSERT_TRUE(cameras[0]->connect(CInternalCamera::accessPermissionControl));

    sim.plugInto(rig->addLink());
    sim.setCommandScript([](const Sim::Command& command) {
        constexpr uint32_t homeAdapter = 0xC0A80A01;
        return Sim::Reply{.ignore = command.code == Sim::Code::Discovery && command.from.address == homeAdapter};
    });
    for (int round = 0; round < 3; ++round) {
        broadcast();
        ASSERT_EQ(registry().getCameraPtr(FirstKey).get(), cameras[0].get());
    }
    EXPECT_EQ(textOf(CInternalGigECameraInfo(cameras[0]), &CInternalGigECameraInfo::getIpconfig), "Valid");

    ASSERT_TRUE(cameras[0]->disConnect());
    discoverUntil(1, broadcast);
    EXPECT_EQ(adapterOf(registry().getCameraPtr(FirstKey)), "qx1");
}

TEST_F(GigEDiscovery, UnicastKeepsResultsOfItsOwnAndDoesNotDisplaceAnOpenCamera)
{
    Sim::Camera& sim = rig->addCamera();
    const CameraList broadcasted = discoverUntil(1, broadcast);
    const CameraList direct = discoverUntil(1, [&] { return unicast(sim.address()); });
    ASSERT_TRUE(broadcasted.size() == 1 && direct.size() == 1);
    EXPECT_EQ(registry().getCameraPtr(FirstKey).get(), direct[0].get());
    discover(typePCIe);
    EXPECT_EQ(registry().getCameraPtr(FirstKey).get(), broadcasted[0].get());

    ASSERT_TRUE(direct[0]->connect(CInternalCamera::accessPermissionControl));
    EXPECT_EQ(registry().getCameraPtr(FirstKey).get(), direct[0].get());
    ASSERT_TRUE(direct[0]->disConnect());

    ASSERT_TRUE(broadcasted[0]->connect(CInternalCamera::accessPermissionControl));
    discoverUntil(1, [&] { return unicast(sim.address()); });
    EXPECT_EQ(registry().getCameraPtr(FirstKey).get(), broadcasted[0].get());
    ASSERT_TRUE(broadcasted[0]->disConnect());

    sim.setSilent(true);
    EXPECT_TRUE(broadcast().empty());
    EXPECT_TRUE(unicast("192.168.10.77").empty());
    EXPECT_EQ(allKeys(), Texts{FirstKey});
    EXPECT_TRUE(unicast(sim.address()).empty());
    EXPECT_EQ(allKeys(), Texts{});
}

TEST_F(GigEDiscovery, UnicastFindsACameraThroughItsOwnAdapter)
{
    for (int count = 0; count < 2; ++count)
        rig->addCamera(rig->addLink());

    for (const size_t index : {1, 0}) {
        const CameraList cameras = discoverUntil(1, [&] { return unicast(rig->camera(index).address()); });
        ASSERT_EQ(cameras.size(), 1u);
        EXPECT_EQ(adapterOf(cameras[0]), rig->link(index).name());
    }
}

TEST_F(GigEDiscovery, EachExtendedModeKeepsResultsOfItsOwn)
{
    Sim::Camera& sim = rig->addCamera();
    CInternalSystem::_DiscoveryModeInfo modeInfo = {};
    modeInfo.extendInfo.value = 1;
    sim.address().copy(modeInfo.extendUnicastIp, sizeof modeInfo.extendUnicastIp);
    const auto search = [&](CInternalSystem::EDiscoveryMode mode) {
        CameraList cameras;
        EXPECT_TRUE(registry().discoveryEx(cameras, mode, modeInfo));
        return cameras;
    };

    for (const auto mode : {CInternalSystem::discoveryExtendBroadcast, CInternalSystem::discoveryExtendUnicast}) {
        const CameraList found = discoverUntil(1, [&] { return search(mode); });
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(registry().getCameraPtr(FirstKey).get(), found[0].get());
    }

    sim.setSilent(true);
    broadcast();
    search(CInternalSystem::discoveryExtendBroadcast);
    EXPECT_EQ(allKeys(), Texts{FirstKey});
    search(CInternalSystem::discoveryExtendUnicast);
    EXPECT_EQ(allKeys(), Texts{});
}
