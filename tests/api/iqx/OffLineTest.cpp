#include "api/iqx/IQXCommon.h"
#include "core/camera/CameraImpl.h"
#include "core/camera/TLDeviceWrap.h"
#include "core/events/EventFactory.h"
#include "core/registry/InternalSystem.h"
#include "qxsdk/component/Component.h"
#include "sim/Rig.h"
#include "support/Environment.h"
#include "support/LoggedLines.h"

#include <gtest/gtest.h>

using namespace Korva;
using namespace Korva::GenICam;

namespace {

/// Another device wrapper of the camera of `key`, as a discovery makes one for a camera that it finds anew. Its first
/// event subscription takes the camera's events over from the old wrapper, to which nothing can then be subscribed or
/// unsubscribed.
class Successor {
public:
    explicit Successor(const std::string& key)
    {
        const CInternalSystem::CameraPtr camera = CInternalSystem::getInstance()->getCameraPtr(key.c_str());
        KRGenTL::CTLInfo info;
        camera->impl().getTLDevice().lock()->getInformation(info);
        m_wrapper = Memory::makeShared<CTLDeviceWrap>(Component::getComponentInstance<KRGenTL::ITLDevice>(
            info, camera->impl().getTLInterface(), Component::ClassID("GigeVision"), ""));
        m_attached = CEventFactory::getInstance()->attach(m_wrapper, m_proc);
    }
    ~Successor() { CEventFactory::getInstance()->detach(m_wrapper, m_proc); }

    bool tookTheEventsOver() const { return m_attached; }

private:
    const Infra::TFunction1<void, const SConnectArg&> m_proc = [](const SConnectArg&) {};
    Memory::TSharedPtr<CTLDeviceWrap> m_wrapper;
    bool m_attached = false;
};

struct Case {
    bool plain;    ///< the application takes the message channel's events
    bool extended; ///< and those with their data
    std::vector<std::string> failures;
};

} // namespace

/// A message subscription that will not go when the camera is lost ends the offline handling there: the handle waits
/// for its camera, and the grab runs on until the reconnection stops it. A plain subscription that will not go leaves
/// the extended one as it is.
TEST(OffLine, AMessageSubscriptionThatWillNotGoLeavesTheGrabRunning)
{
    Sim::Rig rig;
    Sim::Camera& camera = rig.addCamera({.heartbeatTimeout = 1000});
    const std::string serial = "SerialNumber=[" + camera.config().serialNumber + "]";
    const Case cases[] = {
        {false, true, {"error unsubscribeMsgEvent failed! " + serial}},
        {true, true, {"error unsubscribeMsgChannel failed! " + serial}},
    };
    const IQX_MsgChannelCallBack onMessage = [](const IQX_SMsgChannelArg*, void*) {};
    const IQX_MsgChannelCallBackEx onData = [](const IQX_SMsgChannelArgEx*, void*) {};
    for (const Case& each : cases) {
        SCOPED_TRACE(testing::Message() << "plain " << each.plain << ", extended " << each.extended);
        IQX_DeviceList list;
        const auto listed = [&](uint32_t count) {
            return eventually(
                [&] { return IQX_EnumDevices(&list, IQX_INTERFACE_GIGE) == IQX_OK && list.count == count; });
        };
        ASSERT_TRUE(listed(1));
        const std::string key = list.pDevInfo->cameraKey;
        IQX_HANDLE handle = nullptr;
        ASSERT_EQ(IQX_CreateHandle(&handle, IQX_BY_CAMERA_KEY, key.c_str()), IQX_OK);
        ASSERT_EQ(IQX_Open(handle), IQX_OK);
        const auto owner = CIQXCCommon::getInstance().getHandle(handle);
        ASSERT_EQ(IQX_SubscribeMsgChannelArg(handle, each.plain ? onMessage : nullptr, nullptr), IQX_OK);
        ASSERT_EQ(IQX_SubscribeMsgChannelArgEx(handle, each.extended ? onData : nullptr, nullptr), IQX_OK);
        ASSERT_EQ(IQX_StartGrabbing(handle), IQX_OK);

        // The handle hears nothing of the loss, so that the test can make its message subscriptions fail first.
        owner->events().connection.link.set(*owner->session().getEventSubscribe(), false);
        camera.setSilent(true);
        ASSERT_TRUE(eventually([&] { return !owner->getCamera()->isConnected(); }));
        const Successor successor(key);
        ASSERT_TRUE(successor.tookTheEventsOver());

        const size_t before = readFile("state/qxsdk/qxsdk.log").size();
        owner->deviceOffLine();
        const std::string log = readFile("state/qxsdk/qxsdk.log").substr(before);
        const std::vector<LoggedLine> failures = loggedLines(log, "failed! SerialNumber");
        EXPECT_EQ(said(failures), each.failures);
        for (const LoggedLine& line : failures)
            EXPECT_EQ(line.function, "deviceOffLine");
        EXPECT_TRUE(owner->session().getStreamSource()->isGrabbing());
        IQX_Frame frame;
        EXPECT_EQ(IQX_GetFrame(handle, &frame, 0), IQX_ERR_RECONNECT_ACTIVE);
        EXPECT_EQ(IQX_DestroyHandle(handle), IQX_OK);
        camera.setSilent(false);
    }
}
