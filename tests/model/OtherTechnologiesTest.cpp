// What the object model does for technologies that the simulator does not speak.

#include "core/FakeStack.h"
#include "qxsdk/genicam/CLCamera.h"
#include "qxsdk/genicam/CLInterface.h"
#include "qxsdk/genicam/GigECamera.h"
#include "qxsdk/genicam/GigEInterface.h"
#include "qxsdk/genicam/System.h"
#include "qxsdk/genicam/UsbCamera.h"
#include "qxsdk/genicam/UsbInterface.h"
#include "qxsdk/infra/Error.h"

#include <gmock/gmock.h>

#include <deque>

using namespace Korva;
using namespace Korva::GenICam;
using enum DiscoveryTypes::EInterfaceType;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

std::vector<int> technologiesOf(const CSystem::CameraList& cameras)
{
    std::vector<int> numbers;
    for (const ICameraPtr& camera : cameras)
        numbers.push_back(camera->getInterfaceType());
    return numbers;
}

} // namespace

TEST(OtherTechnologies, EachDiscoveryHandsOutAndReplacesOnlyItsOwn)
{
    std::deque<FakeStack> stacks;
    for (const uint32_t number : {typeUsb3, typeGenTL, typeCLCardCamera, typeGigECaptureCard, typeGigECardCamera})
        stacks.emplace_back(number).setDevices({deviceRecord(std::to_string(number))});
    CSystem& system = CSystem::getInstance();
    CSystem::CameraList cameras;

    ASSERT_TRUE(system.discoveryByGenTL(cameras, "producer.cti"));
    ASSERT_THAT(technologiesOf(cameras), ElementsAre(5));
    const ICameraPtr throughGenTL = cameras[0];
    EXPECT_FALSE(system.getCameraPtrByDeviceUserID("Fake"));

    ASSERT_TRUE(system.discoveryByAnyInterfaceType(cameras, 1 << typeGigECaptureCard));
    ASSERT_THAT(technologiesOf(cameras), ElementsAre(10));
    EXPECT_TRUE(IGigECamera::getInstance(cameras[0]));
    EXPECT_FALSE(IGigEInterface::getInstance(cameras[0]));

    ASSERT_TRUE(system.discoveryByAnyInterfaceType(cameras, 1 << typeNic));
    EXPECT_THAT(technologiesOf(cameras), ElementsAre(11));

    CSystem::_CardInterfaceInfo card{1 << typeCLCardCamera, "port"};
    ASSERT_TRUE(system.discoveryBoardCameraByIdentifier(cameras, card));
    EXPECT_THAT(technologiesOf(cameras), ElementsAre(7));

    ASSERT_TRUE(system.discoveryByAnyInterfaceType(cameras, 0));
    EXPECT_THAT(technologiesOf(cameras), ElementsAre(1, 11));
    system.getCameraPtrAll(cameras);
    EXPECT_THAT(technologiesOf(cameras), testing::UnorderedElementsAre(1, 5, 7, 11));
    EXPECT_EQ(system.getCameraPtrByDeviceUserIDByGenTL("Fake"), throughGenTL);

    // A refused call leaves the list alone, and a failed search empties it.
    EXPECT_FALSE(system.discovery(cameras, typeGenTL) || system.discoveryByGenTL(cameras, nullptr));
    EXPECT_EQ(cameras.size(), 4u);
    EXPECT_FALSE(system.discovery(cameras, typeLocal));
    EXPECT_THAT(technologiesOf(cameras), IsEmpty());
}

TEST(OtherTechnologies, UsbViewsGiveTheRecordsCutToTheirBuffers)
{
    FakeStack usb(typeUsb3);
    usb->ports = {{{{"Description", "xHCI"}, {"Vendor ID", "8086"}, {"Device ID", "a36d"}, {"Speed", "Super"}},
                   {deviceRecord("1", {{"Version", std::string(256, 'v')},
                                       {"Device GUID", std::string(300, 'g')},
                                       {"Family Name", std::string(255, 'f')},
                                       {"U3V Version", "1.0"},
                                       {"USB Port ID", "2-1"},
                                       {"Super Speed Support", "True"},
                                       {"High Speed Support", "TRUE"},
                                       {"Driver Installed", "True"}})}}};
    CSystem::CameraList cameras;
    ASSERT_TRUE(CSystem::getInstance().discovery(cameras, typeUsb3) && cameras.size() == 1);
    const IUsbCameraPtr view = IUsbCamera::getInstance(cameras[0]);
    const IUsbInterfacePtr controller = IUsbInterface::getInstance(cameras[0]);
    ASSERT_TRUE(view && controller);
    EXPECT_FALSE(IGigECamera::getInstance(cameras[0]));

    EXPECT_EQ(cameras[0]->getDeviceVersion(), std::string(255, 'v'));
    EXPECT_EQ(view->getDeviceGUID(), std::string(255, 'g'));
    EXPECT_EQ(view->getFamilyName(), std::string(255, 'f'));
    EXPECT_STREQ(view->getU3VVersion(), "1.0");
    EXPECT_STREQ(view->getUsbPortId(), "2-1");
    EXPECT_EQ(view->getMaxPower(), nullptr);
    EXPECT_TRUE(view->isSuperSpeedSupported() && view->isDriverInstalled());
    EXPECT_FALSE(view->isHighSpeedSupported() || view->isLowSpeedSupported());
    EXPECT_STREQ(controller->getVendorID(), "8086");
    EXPECT_STREQ(controller->getDeviceID(), "a36d");
    EXPECT_EQ(controller->getRevision(), nullptr);

    usb->ports.clear();
    ASSERT_TRUE(CSystem::getInstance().discovery(cameras, typeUsb3));
    EXPECT_EQ(view->getDeviceGUID(), nullptr);
    EXPECT_EQ(controller->getDescription(), nullptr);
    EXPECT_EQ(Infra::getLastError(), 0x1000000B);
}

TEST(OtherTechnologies, TheViewsOfACameraBehindACameraLinkCardAreMadeAnewByTheirOwnDiscoveries)
{
    FakeStack cards(typeCLCardCamera);
    cards.setDevices({deviceRecord("1")});
    CSystem& system = CSystem::getInstance();
    CSystem::CameraList cameras;
    CSystem::_CardInterfaceInfo card{1 << typeCLCardCamera, "port"};
    ASSERT_TRUE(system.discoveryBoardCameraByIdentifier(cameras, card) && cameras.size() == 1);
    const ICameraPtr camera = cameras[0];
    EXPECT_FALSE(ICLCamera::getInstance(camera) || ICLInterface::getInstance(camera));

    // Whether each discovery lets go of the camera view and of the card view.
    const struct {
        const char* name;
        std::function<bool()> discover;
        bool camera;
        bool card;
    } cases[] = {
        {"CameraLink ports", [&] { return system.discovery(cameras, typeCL); }, false, false},
        {"every usual technology", [&] { return system.discoveryByAnyInterfaceType(cameras, 0); }, false, false},
        {"card cameras", [&] { return system.discoveryByAnyInterfaceType(cameras, 1 << typeCLCardCamera); }, true,
         false},
        {"capture cards", [&] { return system.discoveryByAnyInterfaceType(cameras, 1 << typeCLCaptureCard); }, false,
         true},
        {"a card's cameras", [&] { return system.discoveryBoardCameraByIdentifier(cameras, card); }, true, true},
    };
    for (const auto& c : cases) {
        const ICLCardCameraPtr cameraView = ICLCardCamera::getInstance(camera);
        const ICLCardInterfacePtr cardView = ICLCardInterface::getInstance(camera);
        ASSERT_TRUE(cameraView && cardView) << c.name;
        ASSERT_TRUE(c.discover()) << c.name;
        EXPECT_EQ(ICLCardCamera::getInstance(camera).get() != cameraView.get(), c.camera) << c.name;
        EXPECT_EQ(ICLCardInterface::getInstance(camera).get() != cardView.get(), c.card) << c.name;
    }
}
