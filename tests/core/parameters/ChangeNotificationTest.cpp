/*
 * Checks which features a parameter subscription names after a write or a poll. The fixture
 * connects a camera with extra nodes and collects the reported names; each test opens or writes
 * features and then calls reported, which uses a marker to know that earlier updates have arrived.
 */
#include "core/CameraFixture.h"
#include "core/camera/CameraImpl.h"
#include "core/events/InternalEventManager.h"
#include "support/Environment.h"

#include <algorithm>

using namespace Korva;
using namespace Korva::GenICam;
using Names = std::vector<std::string>;

namespace {

class ChangeNotificationTest : public CameraFixture {
protected:
    void SetUp() override
    {
        // Opened, NotOpened and Hidden all take their value from Source, so one write to Source
        // changes the four of them and the report shows which are left out.
        connect({.extraNodes = R"(
            <Integer Name="Source"><Value>0</Value></Integer>
            <Integer Name="Opened"><pValue>Source</pValue></Integer>
            <Integer Name="NotOpened"><pValue>Source</pValue></Integer>
            <Integer Name="Hidden"><Visibility>Invisible</Visibility><pValue>Source</pValue></Integer>
            <IntReg Name="Polled">
              <Address>0x51000000</Address><Length>4</Length><AccessMode>RO</AccessMode><pPort>Device</pPort>
              <PollingTime>100</PollingTime>
            </IntReg>
            <Integer Name="Marker"><Value>0</Value></Integer>)"});
        ASSERT_TRUE(CInternalEventManager(camera).subscribeParamUpdate(m_subscriber));
    }

    void TearDown() override
    {
        CInternalEventManager(camera).unsubscribeParamUpdate(m_subscriber);
        CameraFixture::TearDown();
    }

    /// The features reported since the last call, sorted. Updates keep their order, so a marker ends the list.
    Names reported()
    {
        // The second call in a test writes the same value again, so this relies on a write being
        // reported even when nothing changes.
        feature("Marker").setIntValue(1);
        EXPECT_TRUE(eventually([&] {
            const std::lock_guard lock(m_heard->mutex);
            return std::erase(m_heard->names, "Marker") > 0;
        }));
        const std::lock_guard lock(m_heard->mutex);
        std::ranges::sort(m_heard->names);
        // Leaves the list empty, so the next call starts afresh.
        return std::exchange(m_heard->names, {});
    }

private:
    struct Heard {
        std::mutex mutex;
        Names names;
    };

    // Must stay declared before m_subscriber, whose initialiser copies it. The callback shares
    // this object instead of holding the fixture, so a late update still finds a valid list.
    const std::shared_ptr<Heard> m_heard = std::make_shared<Heard>();
    const CInternalEventManager::Proc<SParamUpdataArg> m_subscriber{[heard = m_heard](const SParamUpdataArg& update) {
        const std::lock_guard lock(heard->mutex);
        for (const Infra::CString& name : update.paramNamesList)
            heard->names.push_back(name.str());
    }};
};

TEST_F(ChangeNotificationTest, ReportsTheVisibleFeaturesOpenedSinceTheLastConnect)
{
    feature("Opened");
    feature("Opened");
    feature("Hidden");
    feature("Source").setIntValue(1);
    // Opened is named once although it was opened twice. NotOpened was never opened, and Hidden is
    // invisible.
    EXPECT_EQ(reported(), (Names{"Opened", "Source"}));

    ASSERT_TRUE(camera->disConnect() && open());
    feature("Source").setIntValue(2);
    // Opened is missing now because the reconnect forgot it, and only Source has been opened
    // since.
    EXPECT_EQ(reported(), Names{"Source"});
}

TEST_F(ChangeNotificationTest, PollsOnlyWhileSwitchedOn)
{
    feature("Polled");
    camera->impl().pollParameters(500);
    EXPECT_EQ(reported(), Names{});

    camera->setPollingTimeUpdateParamSwitch(true);
    camera->impl().pollParameters(500);
    // At least one, because the camera's own polling may add reports to the one requested here.
    EXPECT_GE(std::ranges::count(reported(), "Polled"), 1);
}

} // namespace
