#include "qxsdk/genicam/System.h"
#include "qxsdk/iqx.h"
#include "qxsdk/iqx_fg.h"
#include "sim/SerialCamera.h"
#include "sim/card/Card.h"
#include "sim/clcard/ClCard.h"
#include "support/CameraLinkCamera.h"
#include "support/DriverModule.h"
#include "support/Environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

/// A camera behind a capture card, opened by key.
namespace {

using namespace Korva::GenICam;

/// The simulated CameraLink card, with the serial camera on its first port's line, COM3.
class CameraLinkRig {
public:
    CameraLinkRig()
        : m_camera(std::make_unique<Sim::SerialCamera>(
              Sim::SerialCameraConfig{.description = cameraLinkCameraDescription(false)}))
    {
        for (const uint64_t address :
             {CameraLinkPixelFormatAddress, CameraLinkTapGeometryAddress, CameraLinkAcquisitionAddress})
            m_camera->setU32(address, address == CameraLinkPixelFormatAddress ? 0x01080001 : 0);
        SimDriverModule::name(
            SimDriverModule::allFamilies, SimDriverModule::path(),
            "[Software/BQX/CameraLink/clserVsp/Ports]\nQX Virtual Serial (COM3) = " + m_camera->devicePath() + "\n");
        if (m_module.plug("CLCard", Sim::ClCardConfig().path.c_str()) != 0)
            throw std::runtime_error("the simulated CameraLink card was not plugged in");
    }

    /// The registry lists the camera until the cameras behind cards are looked for again, which the next test of a
    /// card alone must not find.
    ~CameraLinkRig()
    {
        m_camera.reset();
        CSystem::CameraList cameras;
        CSystem::getInstance().discoveryByAnyInterfaceType(cameras, 1 << CSystem::typeCLCardCamera);
    }

private:
    std::unique_ptr<Sim::SerialCamera> m_camera;
    const SimDriverModule m_module{SimDriverModule::allFamilies};
};

/// A kind of capture card: what the simulators need for it, and the bits of each front end's discovery that find it
/// and the camera behind it.
struct CardKind {
    const char* name;
    uint32_t grabberKind;
    uint32_t iqxBits;
    std::function<std::shared_ptr<void>()> makeRig;

    int classesMask() const
    {
        const int card = grabberKind == IQX_FG_INTERFACE_GIGE ? CSystem::typeGigECaptureCard
                         : grabberKind == IQX_FG_INTERFACE_CL ? CSystem::typeCLCaptureCard
                                                              : CSystem::typeCXPCaptureCard;
        return 1 << card | 1 << (card + 1);
    }
};

const CardKind Kinds[] = {
    {"GigE", IQX_FG_INTERFACE_GIGE, IQX_INTERFACE_GIGE_CARD | IQX_INTERFACE_BEHIND_GIGE_CARD,
     [] {
         auto module = std::make_shared<const SimDriverModule>(SimDriverModule::allFamilies);
         if (module->plug("GigECard", Sim::CardConfig().path.c_str()) != 0)
             throw std::runtime_error("the simulated GigE card was not plugged in");
         return std::static_pointer_cast<void>(std::const_pointer_cast<SimDriverModule>(module));
     }},
    {"CameraLink", IQX_FG_INTERFACE_CL, IQX_INTERFACE_CL_CARD | IQX_INTERFACE_BEHIND_CL_CARD,
     [] { return std::static_pointer_cast<void>(std::make_shared<CameraLinkRig>()); }},
    {"CoaXPress", IQX_FG_INTERFACE_CXP, IQX_INTERFACE_CXP_CARD | IQX_INTERFACE_BEHIND_CXP_CARD,
     [] {
         ::setenv("QX_GENICAM_64", buildPath("sim/cxp").c_str(), 1);
         return std::shared_ptr<void>();
     }},
};

void PrintTo(const CardKind& kind, std::ostream* out)
{
    *out << kind.name;
}

class CameraBehindCard : public testing::TestWithParam<CardKind> {
protected:
    void SetUp() override
    {
        ASSERT_NO_THROW(rig = GetParam().makeRig());
        IQX_FG_InterfaceList cards{};
        IQX_FG_DeviceList cameras{};
        ASSERT_TRUE(eventually([&] {
            return IQX_FG_EnumInterface(GetParam().grabberKind, &cards) == IQX_OK && cards.interfaceNum > 0 &&
                   IQX_FG_EnumDevices(GetParam().grabberKind, &cameras) == IQX_OK && cameras.deviceNum > 0;
        }));
        cameraKey = cameras.deviceInfoList[0].deviceKey;
        const std::string cardKey = cameras.deviceInfoList[0].interfaceInfo.interfaceKey;
        // By its index, which takes up a card that an earlier open of a camera behind it has left connected.
        uint32_t index = 0;
        while (index < cards.interfaceNum && cards.interfaceInfoList[index].interfaceKey != cardKey)
            ++index;
        ASSERT_EQ(IQX_FG_OpenInterface(index, &card), IQX_OK);
    }

    void TearDown() override
    {
        if (camera) {
            EXPECT_EQ(IQX_FG_CloseDevice(camera), IQX_OK);
        }
        if (card) {
            EXPECT_EQ(IQX_FG_CloseInterface(card), IQX_OK);
        }
    }

    std::shared_ptr<void> rig;
    std::string cameraKey;
    IQX_FG_IF_HANDLE card = nullptr;
    IQX_FG_DEV_HANDLE camera = nullptr;
};

// The handle that an open leaves when it fails holds nothing, and closes.
TEST_P(CameraBehindCard, AFailedOpenLeavesAHandleThatCloses)
{
    ASSERT_EQ(IQX_FG_CloseInterface(std::exchange(card, nullptr)), IQX_OK);
    ASSERT_EQ(IQX_FG_OpenDevice(IQX_FG_BY_KEY, cameraKey.c_str(), &camera), IQX_ERR_NOT_OPEN);
    ASSERT_NE(camera, nullptr);
    EXPECT_FALSE(IQX_FG_IsDeviceOpen(camera));
    EXPECT_EQ(IQX_FG_CloseDevice(std::exchange(camera, nullptr)), IQX_OK);
}

INSTANTIATE_TEST_SUITE_P(, CameraBehindCard, testing::ValuesIn(Kinds),
                         [](const testing::TestParamInfo<CardKind>& kind) { return std::string(kind.param.name); });

} // namespace
