// The integrated camera of technologies that the simulator does not speak.

#include "qxsdk/genicam/IntegratedCamera.h"
#include "core/FakeStack.h"
#include "qxsdk/genicam/System.h"
#include "qxsdk/infra/Error.h"

#include <gmock/gmock.h>

using namespace Korva;
using namespace Korva::GenICam;
using enum DiscoveryTypes::EInterfaceType;

namespace {

constexpr int NotGigE = 0x10000003;

int errorOf(const std::function<void()>& call)
{
    Infra::setLastError(0);
    call();
    return Infra::getLastError();
}

} // namespace

TEST(IntegratedTechnologies, EachTellsItsInterfaceAndOnlyGigEHasANetwork)
{
    FakeStack usb(typeUsb3), pcie(typePCIe), gentl(typeGenTL);
    usb.setDevices({deviceRecord("1")});
    pcie.setDevices({deviceRecord("2")});
    gentl.setDevices({deviceRecord("3")});
    CSystem& system = CSystem::getInstance();

    CSystem::IntegratedCameraList cameras;
    ASSERT_TRUE(system.discovery(cameras, 1 << typeUsb3));
    ASSERT_EQ(cameras.size(), 1u);
    ASSERT_TRUE(system.discovery(cameras, 0));
    ASSERT_EQ(cameras.size(), 2u);
    const CIntegratedCameraPtr overUsb = cameras[0], overPcie = cameras[1];
    EXPECT_EQ(overUsb->getType(), CIntegratedCamera::typeU3v);
    EXPECT_EQ(overUsb->getInterfaceType(), CIntegratedCamera::interfaceTypeUsb3);
    EXPECT_EQ(overPcie->getInterfaceType(), CIntegratedCamera::interfaceTypePCIe);
    EXPECT_STREQ(overUsb->getSerialNumber(), "1");

    EXPECT_EQ(errorOf([&] { EXPECT_STREQ(overUsb->getIpAddress(), ""); }), NotGigE);
    EXPECT_EQ(errorOf([&] { EXPECT_STREQ(overUsb->getMacAddress(), ""); }), NotGigE);
    EXPECT_EQ(errorOf([&] { EXPECT_FALSE(overUsb->forceIpAddress("10.0.0.2", "255.0.0.0", "0.0.0.0")); }), NotGigE);
    EXPECT_EQ(errorOf([&] { EXPECT_EQ(overUsb->getAccessPermission(), CIntegratedCamera::accessPermissionUnknown); }),
              NotGigE);
    EXPECT_STREQ(Infra::getErrMsg(NotGigE), "the camera is not gige");

    CSystem::CameraList throughGenTL;
    ASSERT_TRUE(system.discoveryByGenTL(throughGenTL, "producer.cti") && throughGenTL.size() == 1);
    EXPECT_EQ(CIntegratedCamera::getInstance(throughGenTL[0])->getInterfaceType(), CIntegratedCamera::interfaceTypeAll);
}
