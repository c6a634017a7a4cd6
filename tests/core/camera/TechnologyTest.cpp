// What a camera does for the technologies other than GigE Vision, on devices that are no more than memory.

#include "core/BoardDevice.h"
#include "core/FakeStack.h"
#include "core/LoggedLines.h"
#include "core/camera/CameraImpl.h"
#include "core/camera/CardCamera.h"
#include "core/parameters/InternalParameterNode.h"
#include "core/registry/CameraDestory.h"
#include "core/registry/CardKeyMap.h"
#include "qxsdk/infra/Error.h"
#include "support/LoggedLines.h"

#include <gtest/gtest.h>

#include <cstring>
#include <list>
#include <utility>

using namespace Korva;
using namespace Korva::GenICam;
using namespace Korva::KRGenTL;
using enum CameraTypes::ECameraType;
using CameraPtr = Memory::TSharedPtr<CInternalCamera>;

namespace {

Memory::TSharedPtr<CTLDeviceWrap> wrap(const CTLInfo& info, uint32_t type)
{
    return Memory::makeShared<CTLDeviceWrap>(TLDevicePtr(new BoardDevice(info, type, std::make_shared<Board>())));
}

// Pairs the camera with the memory of its device. Copies of a Unit share the board, so what a test
// pokes here is what the device sees.
struct Unit {
    std::shared_ptr<Board> board = std::make_shared<Board>();
    CameraPtr camera;

    bool open() const { return camera->connect(CameraTypes::accessPermissionExclusive); }
};

class TechnologyTest : public testing::Test {
protected:
    void TearDown() override
    {
        // The system is a single instance that outlives the test, so connections are closed here,
        // while the stacks still exist.
        CInternalSystem::CameraList cameras;
        CInternalSystem::getInstance()->getCameraPtrAll(cameras);
        for (const CameraPtr& camera : cameras)
            camera->disConnect();
    }

    /// Installs a stack whose devices have the serial numbers "0", "1" and so on, and discovers them.
    std::vector<Unit> install(uint32_t type, size_t count = 1)
    {
        std::vector<Unit> units(count);
        std::vector<CTLInfo> records;
        for (size_t i = 0; i < count; ++i)
            records.push_back(deviceRecord(std::to_string(i), {{"Port_STR", "Port0"}}));

        FakeStack& stack = stacks.emplace_back(type);
        stack.setDevices(records);
        // The copy of units is taken before any camera is filled in, so the stack shares the
        // boards but keeps no camera alive. The serial number, "1" for instance, picks the board
        // at that index.
        stack->makeDevice = [units, type](const CTLInfo& info) {
            return new BoardDevice(info, type, units[std::stoul(info.value(InfoKey::SerialNumber))].board);
        };

        CInternalSystem::CameraList found;
        CInternalSystem::getInstance()->discovery(found, 1 << type);
        // Fails by exception, since an ASSERT cannot be used in a function that returns a value.
        if (found.size() != count)
            throw std::runtime_error("discovery failed");
        // Relies on the discovery listing cameras in the order of the records.
        for (size_t i = 0; i < count; ++i)
            units[i].camera = found[i];
        return units;
    }

    static void plug(const Unit& camera, const Unit& card)
    {
        CCardKeyMap::getInstance().addIfAndDevKeyMap(card.camera->getKey(), camera.camera->getKey(), "");
    }

    /// A GigE card at address 1 and a camera behind it at address 2.
    std::pair<Unit, Unit> installCardAndCamera()
    {
        const Unit card = install(typeGigECaptureCard)[0];
        const Unit camera = install(typeGigECardCamera)[0];
        plug(camera, card);
        card.board->ipAddress = 1;
        camera.board->ipAddress = 2;
        return {card, camera};
    }

    // A list, because stacks that are in use must not move when another is installed.
    std::list<FakeStack> stacks;
};

TEST_F(TechnologyTest, ACameraLinkCardCameraTakesItsCardsLockAndHasWideRegisters)
{
    const Unit card = install(typeGigECaptureCard)[0]; // any card that needs no stream will do
    const Unit camera = install(typeCLCardCamera)[0];
    plug(camera, card);
    card.board->registers[0] = 1;

    ASSERT_TRUE(card.open());
    ASSERT_TRUE(camera.open());
    // The 1 is set on the card alone and turns up in the camera's register 0, while no permission
    // has reached the camera's own device.
    EXPECT_FALSE(camera.board->permission);
    EXPECT_EQ(camera.board->registers[0], 1u);

    // Needs more than 32 bits, so a register cut to 32 would lose the upper half.
    EXPECT_TRUE(CInternalParameterNode(camera.camera, "Wide").setIntValue(0x0102030405060708));
    EXPECT_EQ(camera.board->registers[8], 0x0102030405060708u);
}

TEST_F(TechnologyTest, ACoaXPressCardServesItsInterfacePortAndNeedsAStream)
{
    const Unit card = install(typeCXPCaptureCard)[0];
    card.board->description = describe("InterfacePort");

    // The open fails for want of a stream and closes the device, yet the features loaded on the
    // way can still be read.
    EXPECT_FALSE(card.open());
    EXPECT_EQ(Infra::getLastError(), 0x2000000F);
    EXPECT_FALSE(card.board->open);
    EXPECT_TRUE(CInternalParameterNode(card.camera, "Wide").isReadable());
}

TEST_F(TechnologyTest, AGigECardIsOpenedFirstAndKeepsItsAddressForOtherCameras)
{
    const Unit card = install(typeGigECaptureCard)[0];
    const std::vector<Unit> cameras = install(typeGigECardCamera, 2);
    plug(cameras[0], card);
    plug(cameras[1], card);
    card.board->ipAddress = 1;
    cameras[0].board->ipAddress = 2;

    // These connects fail at their last step, as the stack has no streams, and close the card that they opened.
    bool cardOpenFirst = false;
    // Runs when the camera's own device is connected, by which time the card has to be open.
    cameras[0].board->beforeConnect = [&] { cardOpenFirst = card.board->open; };
    cameras[0].open();
    cameras[0].board->beforeConnect = [] {};
    EXPECT_TRUE(cardOpenFirst);
    EXPECT_FALSE(card.board->open);
    EXPECT_EQ(cameras[0].board->permission, CameraTypes::accessPermissionExclusive);
    // The first entry is the camera's address 2. No other camera is open, so the card's own
    // address is given as 0.
    EXPECT_EQ(card.board->synchronised, (std::array<uint32_t, 4>{2, 0, 0, 0}));
    EXPECT_EQ(cameras[0].board->synchronised, (std::array<uint32_t, 4>{2, 0, 1000, 2000}));

    // With a second camera open, the card keeps its address 1 as the second entry, where it was 0
    // before.
    cameras[1].board->open = true;
    cameras[0].open();
    EXPECT_EQ(card.board->synchronised, (std::array<uint32_t, 4>{2, 1, 0, 0}));
}

// A camera that keeps failing to connect, as one whose handle tries to get it back, connects and closes its card on
// each try, and tells that it connects the card for the first try only; its own failure it tells for the first three.
TEST_F(TechnologyTest, ACameraThatKeepsFailingToConnectTellsOnceThatItConnectsItsCard)
{
    const auto [card, camera] = installCardAndCamera();
    camera.board->refusesConnect = true;
    int opensOfTheCard = 0;
    card.board->beforeConnect = [&] { ++opensOfTheCard; };

    const std::string log = logWhile(DUzEre::priorityTrace, [&] {
        for (int attempt = 0; attempt < 5; ++attempt)
            EXPECT_FALSE(camera.open());
    });
    EXPECT_EQ(opensOfTheCard, 5);
    EXPECT_FALSE(card.board->open);
    const std::string cardLine =
        "capture card(" + std::string(card.camera->getKey().c_str()) + ") not connect.start connect capture card.";
    // The card line is an error on the first try and a trace on the four that follow, although the
    // card is opened on each of the five.
    const std::vector<std::string> levels = {"error", "trace", "trace", "trace", "trace"};
    std::vector<std::string> expected;
    for (const std::string& level : levels)
        expected.push_back(level + " " + cardLine);
    EXPECT_EQ(said(loggedLines(log, "not connect.start connect capture card")), expected);
    std::vector<std::string> failureLevels;
    for (const LoggedLine& line : loggedLines(log, "connect fail! camera key"))
        failureLevels.push_back(line.level);
    EXPECT_EQ(failureLevels, (std::vector<std::string>{"error", "error", "error", "trace", "trace"}));
}

TEST(CardUsers, TheLastToLeaveEndsTheConnectionWhetherTheApplicationOrACamera)
{
    // The values do not matter: a camera is known by its address alone, and these are three
    // distinct ones.
    const int first = 0, second = 0, other = 0;
    CCardUsers users;
    users.addCamera(&first);
    users.addCamera(&second);
    // Tells whether the one that leaves was a user, not whether others remain; any() answers that.
    EXPECT_TRUE(users.removeCamera(&first));
    EXPECT_FALSE(users.removeCamera(&other)) << "never a user";
    EXPECT_TRUE(users.any());
    EXPECT_TRUE(users.removeCamera(&second));
    EXPECT_FALSE(users.removeCamera(&second)) << "left twice";
    EXPECT_FALSE(users.any());

    // The result tells whether the application was a user already, so the first call gives false.
    EXPECT_FALSE(users.addApplication());
    EXPECT_TRUE(users.addApplication()) << "the application is one user, whichever front end it connects through";
    users.addCamera(&first);
    EXPECT_TRUE(users.removeCamera(&first));
    EXPECT_TRUE(users.any()) << "the application stays";
    users.addCamera(&first);
    users.removeApplication();
    EXPECT_TRUE(users.hasCameras()) << "the camera stays";
    EXPECT_TRUE(users.removeCamera(&first));
    EXPECT_FALSE(users.any());
}

// A camera whose card refuses to take its addresses would open with its stream channel pointed nowhere: its open
// fails before it reaches the device, and the card that it connected is closed.
TEST_F(TechnologyTest, ACameraWhoseCardRefusesItsAddressesFailsItsOpen)
{
    const auto [card, camera] = installCardAndCamera();
    bool reached = false;
    camera.board->beforeConnect = [&] { reached = true; };

    // The addresses can be refused at either end, and each pass lets just one refuse.
    for (Board* refusing : {card.board.get(), camera.board.get()}) {
        refusing->refusesSync = true;
        EXPECT_FALSE(camera.open());
        EXPECT_FALSE(reached);
        EXPECT_FALSE(card.board->open);
        refusing->refusesSync = false;
    }
}

TEST_F(TechnologyTest, TheClockMasterIsStoppedOnceForEachStart)
{
    const std::vector<Unit> units = install(typeGigECaptureCard, 2);
    const int& users = stacks.back()->clockMasterUsers;
    ASSERT_TRUE(units[0].open());
    EXPECT_EQ(users, 1);

    // The failed open leaves the count at 1, and so does the disconnect after it: a start that did
    // not last must not be stopped twice.
    units[1].board->description = "broken";
    EXPECT_FALSE(units[1].open());
    EXPECT_TRUE(units[1].camera->disConnect());
    EXPECT_EQ(users, 1);

    units[0].board->open = false; // lost, and opened again without a disconnect
    // Opening again after the loss does not count a second time, as one disconnect brings the
    // count to 0.
    ASSERT_TRUE(units[0].open());
    EXPECT_TRUE(units[0].camera->disConnect());
    EXPECT_EQ(users, 0);

    ASSERT_TRUE(units[0].open());
    // The device refuses to close and the disconnect reports it, but the clock master is stopped
    // all the same.
    units[0].board->failsToClose = true;
    EXPECT_FALSE(units[0].camera->disConnect());
    EXPECT_EQ(users, 0);
}

TEST_F(TechnologyTest, RediscoveryTakesTheNameOfAnOpenCardFromItsFeature)
{
    const Unit card = install(typeGigECaptureCard)[0];
    std::string& description = card.board->description;
    // Goes in before the open, which loads the description, and ahead of the first Port element.
    description.insert(description.find("<Port "), R"(<String Name="DeviceUserID"><Value>live</Value></String>)");
    ASSERT_TRUE(card.open());

    // Same serial number and port as before, so the discovery takes it for the open card; the name
    // is what differs.
    stacks.back().setDevices({deviceRecord("0", {{"Port_STR", "Port0"}, {InfoKey::UserDefinedName, "stale"}})});
    CInternalSystem::CameraList found;
    CInternalSystem::getInstance()->discovery(found, 1 << typeGigECaptureCard);
    EXPECT_EQ(card.board->takenRecord.value(InfoKey::UserDefinedName), "live");
}

TEST_F(TechnologyTest, AClosedTwinSharesTheOpenCamerasFeaturesAndLeavesThemAlone)
{
    const Unit unit = install(typeGigECaptureCard)[0];
    ASSERT_TRUE(unit.open());
    // This switch is what the twin must not reset. With the cache back in use, the second read
    // below could give 1 instead of 2.
    CInternalParameterNode(unit.camera, "Wide").setIgnoreCacheEnable(true);
    {
        // A second camera for the same record, never connected. It ends with this block, before
        // the reads below.
        const auto device = wrap(deviceRecord("0", {{"Port_STR", "Port0"}}), typeGigECaptureCard);
        const auto twin =
            CameraDestory::make<CInternalCamera>(new CInternalCamera::Impl(typeGigECaptureCard, {}, device));
        EXPECT_TRUE(CInternalParameterNode(twin, "TLParamsLocked").isValid());
    }

    for (const int64_t expected : {1, 2}) {
        unit.board->registers[8] = expected;
        int64_t value = 0;
        CInternalParameterNode(unit.camera, "Wide").getIntValue(value);
        EXPECT_EQ(value, expected);
    }
}

TEST_F(TechnologyTest, ANodeOutlivesItsCameraAndThenLetsTheDeviceGo)
{
    Unit unit = install(typeGigECaptureCard)[0];
    ASSERT_TRUE(unit.open());
    unit.board->failsToClose = true;
    unit.board->registers[8] = 5;
    const auto device = unit.camera->impl().getTLDevice();
    // Held in an optional so that the test can end the node at a chosen moment and see the device
    // go with it.
    std::optional<CInternalParameterNode> node(std::in_place, unit.camera, "Wide");

    unit.board->open = false; // lost
    // The camera and the stack let go, so the node is now what holds the device. It counts as
    // invalid but still reads the 5.
    unit.camera.reset();
    stacks.clear();
    EXPECT_FALSE(node->isValid());
    int64_t value = 0;
    EXPECT_TRUE(node->getIntValue(value));
    EXPECT_EQ(value, 5);

    node.reset();
    EXPECT_TRUE(device.expired());
}

TEST(DeviceWrap, FillsTheCardRecordByTechnology)
{
    // The record is filled with 0xEE first, so a field that still reads 0xEEEEEEEE was not written
    // for that type.
    constexpr uint32_t Untouched = 0xEEEEEEEE;
    const CTLInfo info = deviceRecord("S", {{"board mode", "2"},
                                            {"Port_STR", "Port3"},
                                            {"Com_STR", "COM7"},
                                            {"PcieInfo", "Bus2"},
                                            {"Interface And Port ID", std::string(300, 'x')}});
    using namespace std::string_literals;
    // A Camera Link card begins its port text with the port number as 4 bytes, low byte first, and
    // the name follows at offset 4; its camera leaves those 4 bytes alone. The 300 letters are cut
    // to 247 and a terminator.
    const struct {
        uint32_t type;
        uint32_t boardMode;
        uint32_t portIndex;
        std::string portInfo;
    } cases[] = {
        {typeGige, Untouched, Untouched, "\xEE"},
        {typeCLCaptureCard, 2, 3, "\3\0\0\0COM7\0"s},
        {typeCLCardCamera, Untouched, Untouched, "\xEE\xEE\xEE\xEE"s + "COM7" + '\0'},
        {typeCXPCaptureCard, 2, 3, std::string(247, 'x') + '\0'},
        {typeCXPCamera, 2, 3, std::string(247, 'x') + '\0'},
        {typeGigECaptureCard, 2, 3, "Bus2Port3\0"s},
        {typeGigECardCamera, Untouched, 3, "Bus2Port3\0"s},
    };

    for (const auto& test : cases) {
        SCOPED_TRACE(test.type);
        CameraTypes::stCardInterfaceInfo card;
        std::memset(&card, 0xEE, sizeof card);
        EXPECT_TRUE(wrap(info, test.type)->getDevInfo(card));
        EXPECT_EQ(card.nBoardMode, test.boardMode);
        EXPECT_EQ(card.nPortIndex, test.portIndex);
        // Compared by length, since the text may hold zero bytes.
        EXPECT_EQ(std::string(card.szPortInfo, test.portInfo.size()), test.portInfo);
    }
}

TEST(DeviceWrap, AnswersWithoutADevice)
{
    // Without a device the calls fail, and the type reads 255.
    CTLDeviceWrap empty({});
    CameraTypes::stCardInterfaceInfo card;
    EXPECT_FALSE(empty.connect());
    EXPECT_FALSE(empty.getDevInfo(card));
    EXPECT_EQ(empty.getType(), 255u);
    EXPECT_EQ(empty.getKey(), "");
}

} // namespace
