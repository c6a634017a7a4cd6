/*
 * Tests the Camera Link transport from discovery to disconnection against the simulated serial
 * camera of the base fixture. Most tests discover the camera through the interface, open a device
 * from the record found, and then compare what the device reports with the camera's own memory and
 * command log. Others change the camera's description, vendor or silence to reach the failing
 * paths. Several depend on real time: heartbeat loss, the wait after connecting, and the
 * promptness of a close.
 */
#include "transport/common/SerialFixture.h"

#include "transport/cameralink/CLDevice.h"
#include "transport/cameralink/CLInterface.h"
#include "transport/cameralink/CLProtocolAdapter.h"

#include <atomic>
#include <future>

using namespace Korva;
using namespace Korva::KRGenTL;
using namespace std::chrono_literals;

namespace {

CTLInfo portRecord()
{
    return {{"Description", SerialFixture::PortId},
            {"Port ID", SerialFixture::PortId},
            {"Vendor Name", "clserVsp"},
            {"Port Name", "cam0"},
            {"board type", "CameraLink"},
            {"euresys board topology", ""}};
}

struct CLStack : SerialFixture {
    void SetUp() override
    {
        SerialFixture::SetUp();
        interface = TLInterfacePtr(new CCLInterface(portRecord()));
    }

    CTLInfo discoverOne()
    {
        EXPECT_TRUE(interface->discoveryDeviceList());
        std::vector<CTLInfo> devices;
        interface->getDeviceList(devices);
        EXPECT_EQ(devices.size(), 1u);
        // A failed expectation does not end the function, so an empty list must yield an empty
        // record rather than a front() that does not exist.
        return devices.empty() ? CTLInfo() : devices.front();
    }

    Component::TComPtr<CCLDevice> openDevice(const CTLInfo& record)
    {
        Component::TComPtr<CCLDevice> device(new CCLDevice(record, interface));
        // Set before connect(), which uses the wait: without this it takes at least a second, as
        // the last test shows. The cycle is what the heartbeat test measures against.
        device->setTiming({.retry = 500ms, .cycle = 3000ms, .afterConnect = 10ms});
        EXPECT_TRUE(device->connect());
        return device;
    }

    TLInterfacePtr interface;
};

} // namespace

TEST_F(CLStack, DiscoveryRecordsTheCameraAndLeavesAConnectedPortUnprobed)
{
    const CTLInfo record = discoverOne();
    EXPECT_EQ(record.value("Vendor"), "QXSDK");
    EXPECT_EQ(record.value("Model"), "SerialCam");
    EXPECT_EQ(record.value("Serial Number"), "CL0001");
    EXPECT_EQ(record.value("User Defined Name"), "left");
    EXPECT_EQ(record.value("Device ID"), "GenCP#*#*#*#*");
    EXPECT_EQ(record.value("Port ID"), PortId);
    EXPECT_EQ(record.value("Device DLL Name"), "GenCP#*#*#*#*");

    auto device = openDevice(record);
    // Counts the commands sent so far, so that the loop below looks only at those from the second
    // discovery on.
    const size_t commands = camera->commands().size();
    EXPECT_EQ(discoverOne(), record);
    // Only the heartbeat may have spoken since: no probe of address 0.
    for (size_t i = commands; i < camera->commands().size(); ++i)
        EXPECT_NE(camera->commands()[i].address, 0u);
    EXPECT_TRUE(device->disConnect());
}

TEST_F(CLStack, AnAdapterRecordsWhatTheCameraDescribesAndConnectsOnlyOnce)
{
    // No identity but the vendor, and a width that is not an integer.
    start({.description = R"(<?xml version="1.0" encoding="utf-8"?>
<RegisterDescription ModelName="Bare" VendorName="QXSDK" StandardNameSpace="CL" SchemaMajorVersion="1"
  SchemaMinorVersion="1" SchemaSubMinorVersion="0" MajorVersion="1" MinorVersion="0" SubMinorVersion="0"
  ProductGuid="8d0a6b2e-51c4-4f3a-9b77-2f6c1e0d9a11" VersionGuid="0c7e2a94-3b1d-4e86-a5f2-91d4c6b8e712"
  xmlns="http://www.genicam.org/GenApi/Version_1_1">
  <StringReg Name="DeviceVendorName"><Address>0x0004</Address><Length>64</Length><AccessMode>RO</AccessMode>
    <pPort>Device</pPort></StringReg>
  <FloatReg Name="Width"><Address>0x30000</Address><Length>4</Length><AccessMode>RO</AccessMode>
    <pPort>Device</pPort><Endianess>BigEndian</Endianess></FloatReg>
  <Port Name="Device"/>
</RegisterDescription>)"});
    CCLProtocolAdapter adapter;
    CTLInfo record;
    ASSERT_TRUE(adapter.discoveryDevice(record, PortId, "GenCP#QXSDK#*#*#*"));
    // The whole record is compared, so nothing else may be in it: the description's ModelName, for
    // one, does not become a "Model".
    const CTLInfo expected{{"Vendor", "QXSDK"}, {"Serial Number", "111111111111"}, {"Device ID", "GenCP#QXSDK#*#*#*"}};
    EXPECT_EQ(record, expected);
    int64_t width = 0;
    // The node exists but is a FloatReg, and an integer read must refuse it.
    EXPECT_FALSE(adapter.getIntegerParamValue("Width", width));
    // Its node map is made: a second connection needs a new adapter.
    EXPECT_FALSE(adapter.connectDevice(PortId, "GenCP#*#*#*#*"));
    // A fresh adapter, so that the refusal comes from the vendor in the device ID and not from an
    // earlier connection.
    EXPECT_FALSE(CCLProtocolAdapter().connectDevice(PortId, "GenCP#Other#*#*#*"));
}

TEST_F(CLStack, RegistersAndMemoryGoThroughWholeAndOddLengthsToo)
{
    auto device = openDevice(discoverOne());
    // Thirteen bytes are three words of four and one byte over, which makes the write end on an
    // odd length.
    const uint8_t note[13] = {'t', 'h', 'i', 'r', 't', 'e', 'e', 'n', ' ', 'c', 'h', 'a', 'r'};
    uint32_t length = sizeof note;
    ASSERT_TRUE(device->writeMemory(note, Sim::SerialCamera::NoteAddress, length));
    EXPECT_EQ(camera->bytes(Sim::SerialCamera::NoteAddress, 13), std::vector<uint8_t>(note, note + 13));

    uint8_t back[3] = {};
    length = 3;
    // Starts at an odd offset as well: bytes 5 to 7 of "thirteen char" are "een".
    ASSERT_TRUE(device->readMemory(back, Sim::SerialCamera::NoteAddress + 5, length));
    EXPECT_EQ(std::string(back, back + 3), "een");

    uint32_t gainLength = 2;
    ASSERT_TRUE(device->setRegister(0x30008, 0x3412, gainLength, true)); // the bytes as they lie in memory
    EXPECT_EQ(camera->bytes(0x30008, 2), (std::vector<uint8_t>{0x12, 0x34}));
    uint64_t value = 0;
    uint32_t widthLength = 4;
    ASSERT_TRUE(device->getRegister(Sim::SerialCamera::WidthAddress, &value, widthLength, true));
    // The camera holds the bytes 00 00 02 80, a big-endian 640; taken lowest byte first they make
    // 0x80020000. Swapping them is left to the caller.
    EXPECT_EQ(value, 0x80020000u);

    // One byte more than the 64-bit value can hold, so both directions must refuse.
    uint32_t tooLong = 9;
    EXPECT_FALSE(device->getRegister(Sim::SerialCamera::WidthAddress, &value, tooLong, true));
    EXPECT_FALSE(device->setRegister(Sim::SerialCamera::WidthAddress, 1, tooLong, true));

    uint8_t* xml = nullptr;
    uint32_t size = 0;
    Infra::CString name;
    ASSERT_TRUE(device->downLoadXML(xml, size, name));
    // Reads as many bytes from the camera's memory as the download reported, to compare the two
    // copies byte for byte.
    const std::vector<uint8_t> stored = camera->bytes(0x100000, size);
    EXPECT_EQ(std::vector<uint8_t>(xml, xml + size), stored);
    EXPECT_STREQ(name.c_str(), "SchemaVersion.1.1@SerialCam@XMLVersion.1.2.3.xml");
    EXPECT_TRUE(device->disConnect());
    EXPECT_FALSE(device->downLoadXML(xml, size, name));
}

TEST_F(CLStack, ASilentCameraIsReportedLostAfterTheHeartbeatTimeOutAndBackWhenItAnswers)
{
    auto device = openDevice(discoverOne());
    // The callback may run on another thread while this one polls the count, so both take the
    // lock.
    std::mutex mutex;
    std::vector<std::string> states;
    ASSERT_TRUE(device->attachState(ITLDevice::StateProc([&](const std::string& state) {
        const std::lock_guard lock(mutex);
        states.push_back(state);
    })));
    const auto count = [&] {
        const std::lock_guard lock(mutex);
        return states.size();
    };

    camera->setSilent(true);
    const auto silentFrom = std::chrono::steady_clock::now();
    ASSERT_TRUE(eventually([&] { return count() == 1; }));
    const auto lostAfter = std::chrono::steady_clock::now() - silentFrom;
    // The cycle set in openDevice() is 3000 ms. The lower bound lies one retry of 500 ms below it,
    // and the upper one leaves room for a slow machine.
    EXPECT_GE(lostAfter, 2500ms);
    EXPECT_LE(lostAfter, 6000ms);
    // The two questions differ once the camera is lost: with true the answer follows the loss,
    // with false the device still counts as connected.
    EXPECT_FALSE(device->isConnected(true));
    EXPECT_TRUE(device->isConnected(false));

    camera->setSilent(false);
    ASSERT_TRUE(eventually([&] { return count() == 2; }));
    EXPECT_EQ(states, (std::vector<std::string>{"disconnected", "connected"}));
    // The camera's return is only reported; the device does not count as connected again until
    // connect() is called.
    EXPECT_FALSE(device->isConnected(true));
    EXPECT_TRUE(device->connect());
    EXPECT_TRUE(device->isConnected(true));
    EXPECT_TRUE(device->disConnect());
}

TEST_F(CLStack, ReconnectingLeaksNoDescriptorAndACloseIsPrompt)
{
    const CTLInfo record = discoverOne();
    Component::TComPtr<CCLDevice> device(new CCLDevice(record, interface));
    device->setTiming({.afterConnect = 10ms});
    ASSERT_TRUE(device->connect());
    ASSERT_TRUE(device->disConnect());
    // Taken after one full connection, so that descriptors opened once and kept do not look like a
    // leak.
    const size_t before = openDescriptors();
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(device->connect());
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(device->disConnect());
        // A close has to cut short whatever the device's background work is waiting for.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1000ms);
    }
    EXPECT_EQ(openDescriptors(), before);
}

TEST_F(CLStack, ACommandFileLineReachesTheCameraPaddedAndNoCameraTextLeavesTheWorkingDirectory)
{
    // The vendor becomes part of file names, so a slash taken literally would lead to the parent
    // folder.
    start({.vendor = "../x"});
    const std::filesystem::path here = std::filesystem::current_path();
    // Other tests share the parent folder, so only the camera's own files are looked for there.
    const auto outside = [&] {
        size_t found = 0;
        for (const auto& entry : std::filesystem::directory_iterator(here.parent_path()))
            found += entry.path().filename().string().find("CL0001") != std::string::npos;
        return found;
    };
    auto device = openDevice(discoverOne());
    // Whole at once: the log looks for the file every 10 ms, and one that it finds empty is sent again only once its
    // time of modification has moved on by a second.
    writeFile("command.part", "abc\n");
    // The expected name shows the replacement: "../x" becomes ".._x", followed by the serial
    // number.
    std::filesystem::rename("command.part", ".._x_CL0001.txt");
    ASSERT_TRUE(eventually([&] { return camera->logCommands().size() >= 12; }));
    // The four characters "abc\n" are filled up with eight '0' characters to twelve, the length
    // awaited above.
    EXPECT_EQ(camera->logCommands(), "abc\n00000000");
    EXPECT_EQ(camera->bytes(Sim::SerialCamera::LogControl, 4), (std::vector<uint8_t>{1, 0, 0, 0})); // as in memory
    // The log file may appear later than the command, so it is awaited too.
    ASSERT_TRUE(eventually([&] {
        for (const auto& entry : std::filesystem::directory_iterator(here))
            if (entry.path().extension() == ".log")
                return true;
        return false;
    }));
    EXPECT_TRUE(device->disConnect());
    // Disconnecting must switch the camera's log off again, after the 1 seen above.
    EXPECT_EQ(camera->u32(Sim::SerialCamera::LogControl), 0u);
    EXPECT_EQ(outside(), 0u);
}

TEST_F(CLStack, AConnectWaitsASecondForTheCameraUnlessACloseComes)
{
    const CTLInfo record = discoverOne();
    Component::TComPtr<CCLDevice> device(new CCLDevice(record, interface));
    auto start = std::chrono::steady_clock::now();
    // No setTiming() here: the default wait is what is measured.
    ASSERT_TRUE(device->connect());
    EXPECT_GE(std::chrono::steady_clock::now() - start, 1000ms);
    ASSERT_TRUE(device->disConnect());

    start = std::chrono::steady_clock::now();
    auto connecting = std::async(std::launch::async, [&] { return device->connect(); });
    // This already answers true while connect() is still waiting, which tells that the close below
    // comes during the wait.
    ASSERT_TRUE(eventually([&] { return device->isConnected(false); }));
    ASSERT_TRUE(device->disConnect());
    // The close ends the wait early, yet connect() still reports success; finishing within the
    // second proves that the wait was cut short.
    EXPECT_TRUE(connecting.get());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1000ms);
}
