#include "core/acquisition/CounterLog.h"

#include "DescribedCamera.h"
#include "core/CameraFixture.h"
#include "core/registry/CardKeyMap.h"
#include "support/Environment.h"

#include <gmock/gmock.h>

namespace {

using namespace Korva;
using namespace Korva::GenICam;
using testing::HasSubstr;

/// Two simulated cameras, of which the first plays the capture card.
class CounterLogTest : public CameraFixture {
protected:
    void connectPair(const std::string& cardNodes, const std::string& cameraNodes)
    {
        connect(describedBy(cardNodes));
        card = camera;
        connect(describedBy(cameraNodes));
        CCardKeyMap::getInstance().addIfAndDevKeyMap(card->getKey(), camera->getKey(), "port");
    }

    static std::string logOfGrab(const CameraPtr& streaming, uint32_t type, const std::function<void()>& grab)
    {
        CCounterLog log;
        log.deviceFeaturesShow(streaming, technology(type), false, CCounterLog::Moment::Start);
        grab();
        log.deviceFeaturesShow(streaming, technology(type), false, CCounterLog::Moment::Stop);
        return readFile("state/qxsdk/qxsdk.log");
    }

    CameraPtr card;
};

TEST_F(CounterLogTest, ShowsTheGrowthOfCardAndCamera)
{
    connectPair(integerNode("Input1Count", 10) + integerNode("Input2Count", 20) + integerNode("LineCount", 30),
                enumNode("DeviceScanType", {"Areascan", "Linescan"}, 1) + integerNode("FrameTriggerCount", 100) +
                    integerNode("LineTriggerLostCount", 5));
    const std::string log = logOfGrab(card, CameraTypes::typeCLCaptureCard, [&] {
        CInternalParameterNode(card, "Input2Count").setIntValue(23);
        feature("FrameTriggerCount").setIntValue(107);
        feature("LineTriggerLostCount").setIntValue(6);
    });
    EXPECT_THAT(log, HasSubstr("CaptureCard Input1Count=[0] Input2Count[3], Output1Count=[0] Output2Count[0], "
                               "LineCount=[0], WRLineCount=[0], WRFrameCount=[0], RDFrameCount=[0], PCBaseCount=[0], "
                               "SerialNumber=[SIM0001]"));
    EXPECT_THAT(log, HasSubstr("Camera FrameTriggerCount=[7],FrameTriggerLostCount=[0], SerialNumber=[SIM0002]"));
    EXPECT_THAT(log, HasSubstr("Camera LineTriggerCount=[0], LineTriggerLostCount=[1], SerialNumber=[SIM0002]"));
}

TEST_F(CounterLogTest, BatchOfAGigECardMayHaveAnyLength)
{
    connectPair("<String Name=\"StatisticsBatch\"><Value>Fcs:1;Rx:10:x</Value></String>", "");
    const std::string log = logOfGrab(camera, CameraTypes::typeGigECardCamera, [&] {
        EXPECT_TRUE(CInternalParameterNode(card, "StatisticsBatch")
                        .setStringValue("Fcs:3;Rx:9:4;Rest:4:5:6:7:8:9:10:11:12:13:14:15:16:17:18:"));
    });
    EXPECT_THAT(log, HasSubstr("GigECard FcsErrNum=[2], RxErrorNum[-1], LenExceedNum=[4], FrameTotalCount=[4]"));
    EXPECT_THAT(log, HasSubstr("RsdMonitorCount=[15], WrlenMisCount=[16]"));
}

} // namespace
