/*
 * Runs camera discovery against faked technology stacks and checks which cameras the registry
 * reports, keeps, replaces or drops. Each FakeStack plays one interface type: a test sets its
 * records, ports, open devices or failures, calls discover(), and then looks cameras up by key,
 * interface or card. What one discovery registered is the starting point of the next, so the order
 * of the calls within a test matters. A camera's key, made from its vendor, its serial number and
 * for some types a third part, is what ties a new record to a known camera.
 */
#include "core/BoardDevice.h"
#include "core/FakeStack.h"
#include "core/LoggedLines.h"
#include "core/registry/CameraInfo.h"
#include "core/registry/CameraKey.h"
#include "core/registry/CardKeyMap.h"
#include "core/registry/InterfaceInfo.h"
#include "core/registry/RegistryTesting.h"
#include "qxsdk/infra/Error.h"
#include "support/Environment.h"
#include "support/LoggedLines.h"

#include <gmock/gmock.h>

#include <atomic>
#include <deque>
#include <thread>

using namespace RegistryTesting;
using KRGenTL::CTLInfo;

namespace {

// Turns an interface type into its place in a search mask; type 6, for example, becomes 64.
constexpr int bit(uint32_t number)
{
    return 1 << number;
}

// The defaults describe a fast cable with full power, so a test names speed and power only where
// they matter.
CTLInfo usbRecord(const std::string& serial, const std::string& model, const std::string& port,
                  const std::string& speed = "Super", const std::string& power = "900")
{
    return deviceRecord(serial, {{"Model", model},
                                 {"Port ID", port},
                                 {"Speed", speed},
                                 {"Max Power", power},
                                 {"Double Usb Connected", "False"}});
}

} // namespace

TEST(CameraKey, FollowsTheTechnology)
{
    // Holds both entries that can supply a third key part, so the table shows which types use
    // which one, and which use neither. The position in the table is the type's number.
    const CTLInfo record = deviceRecord("S", {{"Interface Device ID", "I"}, {"Port_STR", "P"}});
    const Texts expected = {"V:S",   "V:S",
                            "V:S",   "V:S",
                            "V:S",   "V:S:I",
                            "V:S:P", "CaptureCard_V:S",
                            "V:S:P", "CaptureCard_V:S",
                            "V:S:P", "CaptureCard_V:S",
                            "V:S"};
    for (uint32_t number = 0; number < expected.size(); ++number)
        EXPECT_EQ(generateKey(record, number), expected[number]) << number;

    // When the third part is missing its colon stays, so the key ends in one.
    EXPECT_EQ(generateKey(deviceRecord("S"), typeGenTL), "V:S:");
    // An empty vendor still makes a key, whereas a vendor or serial number that is absent makes
    // the whole key empty.
    EXPECT_EQ(generateKey({{"Vendor", ""}, {"Serial Number", "S"}}, typeNic), ":S");
    EXPECT_EQ(generateKey({{"Serial Number", "S"}}, typeNic), "");
    EXPECT_EQ(generateKey({{"Vendor", "V"}}, typeNic), "");
}

TEST(Discovery, SearchesWhatEachEntryPointNamesInItsOrder)
{
    // A deque does not move its elements when it grows at the end, so each stack stays at the
    // address where it was built.
    std::deque<FakeStack> stacks;
    for (const uint32_t number : {1, 2, 3, 5, 6, 7, 8, 9, 10, 11})
        stacks.emplace_back(number).setDevices({deviceRecord(std::to_string(number))});

    using Numbers = std::vector<int>;
    const auto searched = [](const auto& discovery) {
        CameraList cameras;
        const bool result = discovery(cameras);
        // A search must answer true exactly when it found something, which holds here because no
        // stack is set to fail.
        EXPECT_EQ(result, !cameras.empty());
        Numbers numbers;
        for (const CameraPtr& camera : cameras)
            numbers.push_back(camera->getInterfaceType());
        return numbers;
    };
    // The parameter keeps the type of its argument, and that selects the overload: an int is a
    // mask, an enumerator is a single type. As a mask, typeCLCaptureCard would be 6, or binary
    // 110, and would search types 1 and 2.
    const auto by = [&](auto what) {
        return searched([&](CameraList& list) { return registry().discovery(list, what); });
    };
    const auto byIdentifier = [&](uint32_t mask) {
        CInternalSystem::_IdentifierInfo identifier{mask, "card"};
        return searched(
            [&](CameraList& list) { return registry().discoveryBoardCameraByIdentifier(list, identifier); });
    };

    // A mask of 0 stands for a default selection, not for nothing.
    EXPECT_EQ(by(0), (Numbers{1, 2, 3, 10, 11}));
    // The result follows the registry's own order, with 10 and 11 before 8 and 9. GenTL is missing
    // even with all bits set; it is reached through discoveryByGenTL alone.
    EXPECT_EQ(by(-1), (Numbers{1, 2, 3, 6, 7, 10, 11, 8, 9}));
    EXPECT_EQ(by(bit(typeGenTL)), Numbers{});
    EXPECT_EQ(by(typeAll), (Numbers{1, 2, 3}));
    EXPECT_EQ(by(typeCLCaptureCard), Numbers{6});
    EXPECT_EQ(by(typeCXPCamera), Numbers{});
    EXPECT_EQ(byIdentifier(bit(typeCLCardCamera)), Numbers{7});
    EXPECT_EQ(byIdentifier(bit(typeLocal)), Numbers{});
    EXPECT_EQ(searched([](CameraList& list) { return registry().discoveryByGenTL(list, "a.cti"); }), Numbers{5});

    // Only "all types" has dropped anything: the GigE card and its camera, which it covers without searching them.
    EXPECT_EQ(fakeStackKeys(),
              (Texts{"CaptureCard_V:7", "CaptureCard_V:9", "V:1", "V:2", "V:3", "V:5:", "V:6:", "V:8:"}));
}

TEST(Discovery, ReportsInterfaceByInterfaceInKeyOrderAndEachKeyOnce)
{
    FakeStack stack(typePCIe);
    // The record without vendor and serial number has no key and must be skipped without
    // disturbing its neighbours.
    stack->ports = {{{{"Port ID", "z"}}, {deviceRecord("c"), deviceRecord("b"), {{"Model", "nameless"}}}},
                    {{{"Port ID", "y"}}, {deviceRecord("a"), deviceRecord("c")}}};
    const std::string log = logWhile(DUzEre::priorityTrace, [] {
        // Interface z was found first, so its b and c come before the a of y. The c on y is a
        // repeat, and the first one stands.
        EXPECT_EQ(keysOf(discover(typePCIe)), (Texts{"V:b", "V:c", "V:a"}));
    });
    EXPECT_EQ(loggedLines(log, "already exist"),
              (std::vector<LoggedLine>{{"trace", "addDevice", "Add TLDevice failed, already exist! CameraKey[V:c]"}}));

    CInternalSystem::List<CInternalPCIeInterfaceInfo> interfaces;
    registry().getPCIeInterfaceInfoList(interfaces);
    ASSERT_EQ(interfaces.size(), 2u);
    CameraList onZ;
    // The interface list is in the order of the port IDs, y before z, unlike the order in which
    // the cameras were reported.
    EXPECT_TRUE(registry().getCameraListByInterface(interfaces[1], onZ));
    EXPECT_EQ(keysOf(onZ), (Texts{"V:b", "V:c"}));
    EXPECT_EQ(registry().getPCIeInterfaceInfoByCamera(registry().getCameraPtr("V:a")).get(), interfaces[0].get());
    // The camera is known but sits on a PCIe interface, so the USB lookup finds nothing; a null
    // camera likewise gets a null answer.
    EXPECT_FALSE(registry().getUsbInterfaceInfoByCamera(registry().getCameraPtr("V:a")));
    EXPECT_FALSE(registry().getPCIeInterfaceInfoByCamera({}));
}

TEST(Discovery, KeepsUnchangedAndOpenCamerasAndDropsTheRest)
{
    FakeStack stack(typePCIe);
    const auto version = [](const char* serial, const char* text) { return deviceRecord(serial, {{"Version", text}}); };
    stack.setDevices({version("same", "1"), version("changed", "1"), version("changedOpen", "1"), version("gone", "1"),
                      version("goneOpen", "1")});
    // Weak pointers, so that the test does not keep a camera alive that the registry has let go.
    std::map<std::string, Memory::TWeakPtr<CInternalCamera>> first;
    for (const CameraPtr& camera : discover(typePCIe))
        first[camera->getSerialNumber().str()] = camera;

    // Only the device counts as open. From here on a changed or missing record is treated
    // differently for these two.
    stack->open = {"changedOpen", "goneOpen"};
    stack.setDevices({version("same", "1"), version("changed", "2"), version("changedOpen", "2")});
    // The open camera that was not found is still reported, but after those that were.
    EXPECT_EQ(keysOf(discover(typePCIe)), (Texts{"V:changed", "V:changedOpen", "V:same", "V:goneOpen"}));

    for (const std::string serial : {"same", "changedOpen", "goneOpen"}) {
        ASSERT_TRUE(first[serial].lock()) << serial;
        // The same object, not just the same key: a caller's pointer to an unchanged or open
        // camera stays good.
        EXPECT_EQ(registry().getCameraPtr("V:" + serial).get(), first[serial].lock().get()) << serial;
    }
    EXPECT_FALSE(first["changed"].lock());
    EXPECT_FALSE(first["gone"].lock());
    EXPECT_FALSE(registry().getCameraPtr("V:gone"));
    EXPECT_EQ(registry().getCameraPtr("V:changed")->getDeviceVersion().str(), "2");
    // The open camera keeps its object and takes over the new record, while "changed" gets its new
    // version through a new object.
    EXPECT_EQ(registry().getCameraPtr("V:changedOpen")->getDeviceVersion().str(), "2");
}

TEST(Discovery, TheDefaultMaskDoesNotDropAnOpenCameraBehindACard)
{
    FakeStack stack(typeGigECardCamera);
    stack.setDevices({deviceRecord("S")});
    // The mask 0 includes this type, so this is the call that registers the camera. The later
    // search for typeAll does not include it, which is why that result is empty although the
    // camera is kept.
    discover(0);
    stack->open = {"S"};
    EXPECT_TRUE(discover(typeAll).empty());
    EXPECT_EQ(fakeStackKeys(), Texts{"CaptureCard_V:S"});
}

TEST(Discovery, JoinsTheTwoCablesOfAUsbCamera)
{
    FakeStack stack(typeUsb3);
    const CTLInfo master = usbRecord("S", "M#Master", "1");
    const CTLInfo slow = usbRecord("S", "M#Aux", "2", "High", "500");
    const CTLInfo fast = usbRecord("S", "M#Aux", "2", "Super", "500");
    // Joined cables drop the suffix from the model name. If the auxiliary cable is slower, its
    // speed and power apply, whichever record comes first; with two fast cables the master's 900
    // stays. An auxiliary cable with another serial number does not join, and it is not reported
    // as a camera either.
    const std::pair<std::vector<CTLInfo>, Texts> cases[] = {
        {{master, slow}, {"M", "High", "500"}},
        {{slow, master}, {"M", "High", "500"}},
        {{master, fast}, {"M", "Super", "900"}},
        {{master, usbRecord("other", "M#Aux", "2", "High")}, {"M#Master", "Super", "900"}},
    };
    for (const auto& [devices, expected] : cases) {
        stack.setDevices(devices);
        const CameraList cameras = discover(typeUsb3);
        ASSERT_EQ(cameras.size(), 1u);
        using Info = CInternalUsbCameraInfo;
        const Info info(cameras[0]);
        EXPECT_EQ((Texts{textOf(info, &Info::getModelName), textOf(info, &Info::getSpeedType),
                         textOf(info, &Info::getMaxPower)}),
                  expected);
        // Searching the same records again must return the same object, so the joined record has
        // to compare as unchanged.
        EXPECT_EQ(discover(typeUsb3)[0].get(), cameras[0].get());
    }
}

TEST(Discovery, AnAuxiliaryCableWithoutAVendorIsToldAndStillJoinsItsMaster)
{
    FakeStack stack(typeUsb3);
    const CTLInfo auxiliary{
        {"Model", "M#Aux"}, {"Serial Number", "S"}, {"Port ID", "2"}, {"Speed", "High"}, {"Max Power", "500"}};
    stack.setDevices({usbRecord("S", "M#Master", "1"), auxiliary});
    CameraList cameras;
    const std::string log = logWhile(DUzEre::priorityInfo, [&] { cameras = discover(typeUsb3); });
    // The failed key is logged by both the function that builds it and its caller, but it does not
    // stop the join, as the lower speed below shows.
    EXPECT_EQ(loggedLines(log, " failed!"),
              (std::vector<LoggedLine>{{"error", "generateKey", "Get vendor info failed!"},
                                       {"error", "checkDoubleUSBConnectionStatus", "Generate camera key failed!"}}));
    ASSERT_EQ(cameras.size(), 1u);
    EXPECT_EQ(textOf(CInternalUsbCameraInfo(cameras[0]), &CInternalUsbCameraInfo::getSpeedType), "High");
}

/// A record without a key is looked up among the known cameras and then registered, and each step says in its own name
/// that it has no key; the other records of the discovery are reported as ever.
TEST(Discovery, ARecordWithoutAKeyIsToldAtItsLookupAndAtItsRegistration)
{
    const std::string vendor = "Get vendor info failed!";
    const std::string serial = "Get serial num failed!";
    const std::tuple<DiscoveryTypes::EInterfaceType, CTLInfo, std::string> cases[] = {
        {typePCIe, {{"Model", "M"}, {"Serial Number", "S"}}, vendor},
        {typeCL, {{"Vendor", "V"}, {"Model", "M"}}, serial},
        {typeUsb3,
         {{"Model", "M"}, {"Serial Number", "S"}, {"Port ID", "1"}, {"Speed", "Super"}, {"Max Power", "900"}},
         vendor},
    };
    for (const auto& [number, record, missing] : cases) {
        SCOPED_TRACE(number);
        FakeStack stack(number);
        // The second record has a complete key and shows that the search goes on after the faulty
        // one.
        stack.setDevices({record, deviceRecord("other", {{"Port ID", "2"}})});
        CameraList cameras;
        const std::string log = logWhile(DUzEre::priorityInfo, [&] { cameras = discover(number); });
        // The pair of messages appears twice because the key is built afresh for the lookup and
        // for the registration.
        EXPECT_EQ(loggedLines(log, " failed!"), (std::vector<LoggedLine>{
                                                    {"error", "generateKey", missing},
                                                    {"error", "queryDevice", "Generate camera key failed!"},
                                                    {"error", "generateKey", missing},
                                                    {"error", "addDevice", "Generate camera key failed!"},
                                                }));
        ASSERT_EQ(cameras.size(), 1u);
        EXPECT_EQ(cameras[0]->getSerialNumber().str(), "other");
    }
}

TEST(Discovery, ReportsUsbCamerasByPortWithRepeatedPortsFirst)
{
    FakeStack stack(typeUsb3);
    stack->ports = {{{{"Description", "one"}}, {usbRecord("a", "M", "3"), usbRecord("b", "M", "2")}},
                    {{{"Description", "two"}}, {usbRecord("c", "M", "1"), usbRecord("d", "M", "3")}}};
    // By port the order would be c on 1, b on 2 and a on 3. Port 3 comes up again with d on the
    // other controller, and that repeat is put in front.
    EXPECT_EQ(keysOf(discover(typeUsb3)), (Texts{"V:d", "V:c", "V:b", "V:a"}));
}

TEST(Discovery, ACameraLinkPortKeepsItsRecordWhenOnlyItsBoardTypeChanges)
{
    FakeStack stack(typeCL);
    // Describes the port anew, searches, and returns the interface record of the camera behind it,
    // so that two calls compare the record before and after.
    const auto recordWith = [&](const char* boardType, const char* vendor) {
        stack->ports = {
            {{{"board type", boardType}, {"Port ID", "COM3"}, {"Vendor Name", vendor}}, {deviceRecord("S")}}};
        return registry().getCLInterfaceInfoByCamera(discover(typeCL)[0]);
    };
    const auto first = recordWith("0", "A");
    ASSERT_TRUE(first);
    // The port has no description of its own, and its port ID is given instead.
    EXPECT_EQ(textOf(*first, &CInternalCLInterfaceInfo::getDescription), "COM3");
    // The board type alone went from 0 to 1, so the record object must be the same one.
    EXPECT_EQ(recordWith("1", "A").get(), first.get());

    recordWith("1", "B");
    CInternalSystem::List<CInternalCLInterfaceInfo> interfaces;
    registry().getCLInterfaceInfoList(interfaces);
    // With another vendor the port's record is renewed, and the old one must not stay in the list
    // beside it.
    ASSERT_EQ(interfaces.size(), 1u);
    EXPECT_EQ(textOf(*interfaces[0], &CInternalCLInterfaceInfo::getVendorName), "B");
}

TEST(Discovery, PairsCamerasWithTheCardsThatReportTheirText)
{
    // Card type, camera type, and the record entry whose text must be equal on both sides for the
    // two to be paired.
    const std::tuple<uint32_t, uint32_t, std::string> families[] = {
        {typeCLCaptureCard, typeCLCardCamera, "Com_STR"},
        {typeCXPCaptureCard, typeCXPCamera, "Interface And Port ID"},
        {typeGigECaptureCard, typeGigECardCamera, "PcieInfo"},
    };
    const CCardKeyMap& map = CCardKeyMap::getInstance();
    for (const auto& [cardType, cameraType, entry] : families) {
        SCOPED_TRACE(entry);
        // The entry's name is part of each serial number and link text, which keeps the three
        // families apart in the one map they share.
        const auto record = [name = entry](const std::string& serial, const char* link) {
            return deviceRecord(name + serial, {{name, name + link}, {"Port_STR", "Port1"}});
        };
        const std::string left = "V:" + entry + "L:Port1";
        const std::string right = "V:" + entry + "R:Port1";
        const std::string camera = "CaptureCard_V:" + entry + "C";
        FakeStack cards(cardType);
        FakeStack cameras(cameraType);
        cards.setDevices({record("L", "left"), record("R", "right")});

        cameras.setDevices({record("C", "right"), record("X", "elsewhere")});
        discover(bit(cardType) | bit(cameraType));
        EXPECT_EQ(map.getCaptureCardKeyByCamKey(camera).str(), right);
        EXPECT_EQ(map.getCamKeyByCaptureCardKey(right).str(), camera);
        // The two directions answer differently when there is no partner: a card gets its own key
        // back, a camera an empty text.
        EXPECT_EQ(map.getCamKeyByCaptureCardKey(left).str(), left);
        EXPECT_EQ(map.getCaptureCardKeyByCamKey("CaptureCard_V:" + entry + "X").str(), "");

        cameras.setDevices({record("C", "left")});
        // Only the cameras are searched, yet the right card loses its camera, because entering C
        // under the left card takes it off the right one.
        discover(bit(cameraType));
        EXPECT_EQ(map.getCaptureCardKeyByCamKey(camera).str(), left);
        EXPECT_EQ(map.getCamKeyByCaptureCardKey(right).str(), right);

        // The cards found again keep the camera that is still listed behind them, and lose the one that is gone.
        discover(bit(cardType));
        EXPECT_EQ(map.getCamKeyByCaptureCardKey(left).str(), camera);
        cameras.setDevices({});
        discover(bit(cameraType));
        EXPECT_EQ(map.getCamKeyByCaptureCardKey(left).str(), left);
        EXPECT_EQ(map.getCaptureCardKeyByCamKey(camera).str(), "");
    }
}

// A discovery that cannot reach a device because a connect holds it finds nothing there.
TEST(Discovery, NeitherDropsNorReplacesACameraWhoseConnectIsUnderWay)
{
    constexpr uint32_t streamless = typeGigECaptureCard;
    const auto board = std::make_shared<Board>();
    FakeStack stack(streamless);
    stack.setDevices({deviceRecord("opening")});
    // Gives the camera a device whose connect calls the hook on the board, which lets the test act
    // in the middle of a connect.
    stack->makeDevice = [board](const CTLInfo& info) { return new BoardDevice(info, streamless, board); };
    const CameraPtr camera = discover(bit(streamless))[0];
    const std::string key = camera->getKey().str();

    for (const std::vector<CTLInfo>& found : {std::vector<CTLInfo>{}, {deviceRecord("opening", {{"Model", "new"}})}}) {
        // The discovery runs on a thread of its own and is joined inside the hook, so it has to
        // finish while the connect is still under way. One that waited for the connect would never
        // return.
        board->beforeConnect = [&] {
            stack.setDevices(found);
            std::thread([] { discover(bit(streamless)); }).join();
        };
        EXPECT_TRUE(camera->connect(CInternalCamera::accessPermissionControl));
        EXPECT_EQ(registry().getCameraPtr(key).get(), camera.get());
        // The hook refers to this round's records, so it is replaced before they go out of scope.
        board->beforeConnect = [] {};
        EXPECT_TRUE(camera->disConnect());
        // Puts the first record back, so that the next round starts from the same registered
        // camera.
        stack.setDevices({deviceRecord("opening")});
        discover(bit(streamless));
    }
}

TEST(Discovery, LookupsSeeTheLastResultsWhileOneRunsAndOthersWait)
{
    FakeStack stack(typePCIe);
    stack.setDevices({deviceRecord("old")});
    discover(typePCIe);

    std::atomic<int> searching = 0;
    std::atomic<bool> released = false;
    stack.setDevices({deviceRecord("new")});
    // The count would reach 2 if both discoveries searched at once. The search is then held up
    // until the test releases it.
    stack->onSearch = [&] {
        EXPECT_EQ(++searching, 1);
        EXPECT_TRUE(eventually([&] { return released.load(); }));
        --searching;
    };
    CameraList first;
    CameraList second;
    {
        const std::jthread one([&] { first = discover(typePCIe); });
        const std::jthread other([&] { second = discover(typePCIe); });
        // Only once a search is inside the stack does the lookup below prove anything; it must
        // give the old result without waiting. These are expectations, not assertions, so that a
        // failure still reaches the release.
        EXPECT_TRUE(eventually([&] { return searching > 0; }));
        EXPECT_EQ(fakeStackKeys(), Texts{"V:old"});
        released = true;
    }
    // Both threads were joined at the end of the block, so the lists can be read here without a
    // lock.
    EXPECT_EQ(fakeStackKeys(), Texts{"V:new"});
    // The second search finds the record unchanged and keeps the camera that the first one made.
    EXPECT_EQ(first[0].get(), second[0].get());
}

TEST(CameraInfo, ConvertsValuesReportsMissingOnesAndOutlivesItsCamera)
{
    FakeStack stack(typeUsb3);
    stack.setDevices({deviceRecord("S", {{"IP Config Current", "13"},
                                         {"Extended Device Type", "x"},
                                         {"Low Speed Support", "True"},
                                         {"Full Speed Support", "true"},
                                         {"High Speed Support", "True"}})});
    const CInternalUsbCameraInfo usb(discover(typeUsb3)[0]);
    // The same USB camera seen through the GigE type: the getters go by the names in the record
    // and do not ask for the technology.
    const CInternalGigECameraInfo gige(registry().getCameraPtr("V:S"));

    uint32_t number = 99;
    EXPECT_FALSE(gige.getIpConfigOptions(number));
    // An entry that is missing leaves the number as it was.
    EXPECT_EQ(number, 99u);
    EXPECT_TRUE(gige.getIpConfigCurrent(number));
    // The record says 13 and the answer is 5, so the value is not simply handed through.
    EXPECT_EQ(number, 5u);
    EXPECT_TRUE(gige.getExtendDeviceType(number));
    // A text that is no number still counts as present: the call succeeds and gives 0.
    EXPECT_EQ(number, 0u);

    bool supported = true;
    EXPECT_TRUE(usb.isFullSpeedSupported(supported));
    // The record has "true" in lower case; only the spelling "True" is taken as yes.
    EXPECT_FALSE(supported);
    Infra::TVector<Infra::CString> speeds;
    // Answers false yet fills all four places, with an empty text for each speed that is not
    // supported.
    EXPECT_FALSE(usb.getSpeedSupportType(speeds));
    ASSERT_EQ(speeds.size(), 4u);
    EXPECT_EQ((Texts{speeds[0].str(), speeds[1].str(), speeds[2].str(), speeds[3].str()}),
              (Texts{"Low", "", "High", ""}));

    Infra::CString text = "before";
    EXPECT_FALSE(usb.getFamilyName(text));
    // A missing text is emptied, whereas a missing number above was left alone.
    EXPECT_EQ(text.str(), "");
    EXPECT_STREQ(Infra::getErrMsg(Infra::getLastError()), "aName(Family Name) not exist\n");

    stack.setDevices({});
    discover(typeUsb3);
    text = "before";
    Infra::setLastError(77);
    // Once the camera is gone the getter fails without touching the output or the last error,
    // which is why both were given marks first.
    EXPECT_FALSE(usb.getSerialNum(text));
    EXPECT_EQ(text.str(), "before");
    EXPECT_EQ(Infra::getLastError(), 77);
}

TEST(Discovery, ATechnologyWhoseInterfacesAllFailAnswersFalseAndIsNamedInTheLog)
{
    FakeStack stack(typePCIe);
    stack.setDevices({deviceRecord("S")});
    stack->searchFails = true;
    CInternalSystem::CameraList cameras;
    // Asked for alone, the failing type decides the answer. In a search over several types it is
    // only logged, and the answer stays true.
    EXPECT_FALSE(registry().discovery(cameras, typePCIe));
    EXPECT_TRUE(registry().discovery(cameras, 0)) << "the others succeeded";
    EXPECT_THAT(readFile("state/qxsdk/qxsdk.log"), testing::HasSubstr("Discovery typePCIe interface failed"));
    EXPECT_TRUE(registry().discovery(cameras, typeAll));
    EXPECT_THAT(readFile("state/qxsdk/qxsdk.log"),
                testing::HasSubstr("Discovery all type interface failed, interfaceType:3"));
    stack->searchFails = false;
    // The failure leaves nothing behind: the same search succeeds as soon as the stack does.
    EXPECT_TRUE(registry().discovery(cameras, typePCIe));
}
