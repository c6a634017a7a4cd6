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

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

/// A camera behind a capture card, closed and opened by key again and again while other threads discover what the
/// application has: each open finds the camera, and the card in front of it, that are there all along.
namespace {

using namespace Korva::GenICam;

/// Threads that each run their discovery over and over until they are told to stop.
class Discoveries {
public:
    explicit Discoveries(const std::vector<std::function<void()>>& loops)
    {
        for (const auto& loop : loops) {
            m_threads.emplace_back([this, loop] {
                while (!m_stop)
                    loop();
            });
        }
    }
    ~Discoveries()
    {
        m_stop = true;
        for (std::thread& thread : m_threads)
            thread.join();
    }
    Discoveries(const Discoveries&) = delete;
    Discoveries& operator=(const Discoveries&) = delete;

private:
    std::atomic<bool> m_stop = false;
    std::vector<std::thread> m_threads;
};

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
         auto module = std::make_shared<SimDriverModule>(SimDriverModule::allFamilies);
         if (module->plug("GigECard", Sim::CardConfig().path.c_str()) != 0)
             throw std::runtime_error("the simulated GigE card was not plugged in");
         return module;
     }},
    {"CameraLink", IQX_FG_INTERFACE_CL, IQX_INTERFACE_CL_CARD | IQX_INTERFACE_BEHIND_CL_CARD,
     [] { return std::make_shared<CameraLinkRig>(); }},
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

/// Each front end's discovery of the card kind, as other parts of an application run them.
std::vector<std::function<void()>> discoveriesOf(const CardKind& kind)
{
    return {
        [&kind] {
            IQX_FG_InterfaceList cards{};
            IQX_FG_DeviceList cameras{};
            IQX_FG_EnumInterface(kind.grabberKind, &cards);
            IQX_FG_EnumDevices(kind.grabberKind, &cameras);
        },
        [&kind] {
            CSystem::CameraList found;
            CSystem::getInstance().discoveryByAnyInterfaceType(found, kind.classesMask());
        },
        [&kind] {
            IQX_DeviceList devices{};
            IQX_EnumDevices(&devices, kind.iqxBits);
        },
    };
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

TEST_P(CameraBehindCard, OpensByKeyAgainAndAgainWhileOtherThreadsDiscover)
{
    ASSERT_EQ(IQX_FG_OpenDevice(IQX_FG_BY_KEY, cameraKey.c_str(), &camera), IQX_OK);
    const Discoveries discoveries(discoveriesOf(GetParam()));
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(IQX_FG_CloseDevice(std::exchange(camera, nullptr)), IQX_OK);
        ASSERT_EQ(IQX_FG_OpenDevice(IQX_FG_BY_KEY, cameraKey.c_str(), &camera), IQX_OK);
        EXPECT_TRUE(IQX_FG_IsDeviceOpen(camera));
    }
}

// A card enumerated again says nothing of the cameras behind it, which stay what the last search of them found.
TEST_P(CameraBehindCard, OpensByKeyAfterItsCardAloneIsEnumeratedAgain)
{
    IQX_FG_InterfaceList cards{};
    ASSERT_EQ(IQX_FG_EnumInterface(GetParam().grabberKind, &cards), IQX_OK);
    ASSERT_EQ(IQX_FG_OpenDevice(IQX_FG_BY_KEY, cameraKey.c_str(), &camera), IQX_OK);
    EXPECT_TRUE(IQX_FG_IsDeviceOpen(camera));
}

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

// The main interface's handle of the camera behind the GigE card keeps its camera across closes, and opens it as often
// while other threads discover.
TEST(CameraBehindGigECard, OpensThroughTheMainInterfaceWhileOtherThreadsDiscover)
{
    const CardKind& kind = Kinds[0];
    const std::shared_ptr<void> rig = kind.makeRig();
    IQX_DeviceList devices{};
    ASSERT_TRUE(eventually([&] { return IQX_EnumDevices(&devices, kind.iqxBits) == IQX_OK && devices.count > 1; }));
    const std::string key = "CaptureCard_QXSDK:SIM0001";
    IQX_HANDLE handle = nullptr;
    ASSERT_EQ(IQX_CreateHandle(&handle, IQX_BY_CAMERA_KEY, key.c_str()), IQX_OK);
    {
        const Discoveries discoveries(discoveriesOf(kind));
        for (int round = 0; round < 5; ++round) {
            SCOPED_TRACE(round);
            ASSERT_EQ(IQX_Open(handle), IQX_OK);
            EXPECT_TRUE(IQX_IsOpen(handle));
            ASSERT_EQ(IQX_Close(handle), IQX_OK);
        }
    }
    EXPECT_EQ(IQX_DestroyHandle(handle), IQX_OK);
    // The card that the camera's open connected stays so, as the card of the next test must not.
    const ICameraPtr card = CSystem::getInstance().getCameraPtr("QXSDK:CARD0001:Port0");
    ASSERT_TRUE(card);
    EXPECT_TRUE(card->disConnect());
}

} // namespace
