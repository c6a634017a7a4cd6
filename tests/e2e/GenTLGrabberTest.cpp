/*
 * Drives the library's streams, interface views and camera logs on top of the simulated producer
 * and judges them from outside, mostly by the calls that the producer writes to its journal and by
 * the lines in the library's own log. Each test runs discover() before it looks up a camera,
 * because a key can be opened only once a discovery has found it. The fixture starts a new journal
 * for each test, while the library's log runs on through the whole process, so checks on that log
 * compare against a count or an offset taken earlier. What the library does on threads of its own
 * is awaited with eventually().
 */
#include "GenTLFixture.h"
#include "e2e/IqxFixture.h"
#include "qxsdk/genicam/GenTLCamera.h"
#include "qxsdk/genicam/GenTLInterface.h"
#include "qxsdk/genicam/StreamSource.h"
#include "qxsdk/infra/Error.h"
#include "qxsdk/infra/PrintLog.h"
#include "qxsdk/iqx.h"
#include "support/LoggedLines.h"

#include <gmock/gmock.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>

using testing::HasSubstr;
using testing::Not;

using namespace SimKeys;

namespace {

// Picks the interface in sim.streamRegister, so it has to follow the simulator's numbering of its
// interfaces.
constexpr int EuresysInterface = 2;

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

/// A camera's command file in the working folder, for this test only: the library sends its commands to a camera that
/// has one, and keeps the camera's log.
class CommandFile {
public:
    // The name is relative, so the file lands in the working folder. The tests create it before
    // they open the camera, so that it is there when the library looks for it.
    explicit CommandFile(std::string name) : m_name(std::move(name)) { writeFile(m_name, "AB\n"); }
    // Runs at the end of the test's body, before the fixture's destructor disconnects the cameras,
    // so the file goes while its camera may still be open.
    ~CommandFile() { std::filesystem::remove(m_name); }
    // A copy would remove the same file a second time, and too early for the other object.
    CommandFile(const CommandFile&) = delete;
    CommandFile& operator=(const CommandFile&) = delete;

private:
    const std::string m_name;
};

class GenTLGrabberTest : public GenTLFixture {
protected:
    // Reads the journal file anew at each call, which lets eventually() poll it for a write that
    // comes later.
    bool journalHas(const std::string& part) const { return contains(journal(), part); }

    /// The producer's starts that one start of the camera's stream makes.
    size_t startsOfOneGrab(const Korva::GenICam::ICameraPtr& camera)
    {
        // The journal grows over the whole test, so only the difference counts: 1 for a plain
        // start, 2 when a short run goes before it.
        const size_t before = countOf(journal(), "DSStartAcquisition");
        auto stream = system.createStreamSource(camera);
        // Throws instead of asserting, because GoogleTest's fatal assertions work only in
        // functions that return void.
        if (!stream || !stream->startGrabbing())
            throw std::runtime_error("the stream did not start");
        stream->stopGrabbing();
        return countOf(journal(), "DSStartAcquisition") - before;
    }
};

} // namespace

// The three grabbers stand for three rules: no extra run, an extra run at each start, and an extra
// run only after the image size has changed.
TEST_F(GenTLGrabberTest, StartsOnceMoreFirstOnlyWhereTheGrabberNeedsIt)
{
    discover();
    EXPECT_EQ(startsOfOneGrab(open(GevKey)), 1U);
    EXPECT_EQ(startsOfOneGrab(open(CoaXPressKey)), 2U);

    const auto matrox = open(MatroxKey);
    // The order of the Matrox grabs matters. The first shows that an unchanged size needs no extra
    // run, the second follows the new width and makes 2 starts, and the third is back at 1 because
    // the change has been dealt with.
    EXPECT_EQ(startsOfOneGrab(matrox), 1U);
    Korva::GenICam::CIntNode width(matrox, "Width");
    ASSERT_TRUE(width.setValue(128));
    EXPECT_EQ(startsOfOneGrab(matrox), 2U) << "a changed size restarts";
    EXPECT_EQ(startsOfOneGrab(matrox), 1U);
}

// A failure of either call of the run before the start ends the start; the undoing stop follows it, which the producer
// refuses for a stream that it never started.
TEST_F(GenTLGrabberTest, TellsHowTheProducerTookTheRunBeforeTheStart)
{
    // A null name means that no call is made to fail. The lines are compared in order and in
    // number, so an additional start or stop fails the case as well.
    struct Case {
        const char* failing;
        std::vector<std::string> said;
    };
    // Without a failure the first start and stop are the extra run and the second pair is the real
    // grab. With a failing stop, the first stop gives -1001 and the undoing stop succeeds, with no
    // second start in between.
    const Case cases[] = {
        {nullptr,
         {"info isNeedReStartAcquisition is true", "trace DSStartAcquisition success",
          "trace DSStopAcquisition success", "trace DSStartAcquisition success", "trace DSStopAcquisition success"}},
        {"DSStartAcquisition",
         {"info isNeedReStartAcquisition is true", "error DSStartAcquisition failed. eRet:[-1001]",
          "error DSStopAcquisition failed. eRet:[-1004]"}},
        {"DSStopAcquisition",
         {"info isNeedReStartAcquisition is true", "trace DSStartAcquisition success",
          "error DSStopAcquisition failed. eRet:[-1001]", "trace DSStopAcquisition success"}},
    };
    discover();
    const auto camera = open(CoaXPressKey);
    // The success lines are logged at trace level, so at the info level the expected lists would
    // lack them.
    ASSERT_EQ(IQX_ModifyLogLevel(IQX_LOG_TRACE), IQX_OK);
    // The tests after this one log as they did before it, also when it stops early.
    const std::unique_ptr<void, void (*)(void*)> infoAgain(this, [](void*) { IQX_ModifyLogLevel(IQX_LOG_INFO); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing ? c.failing : "none");
        // Marks where this case begins in the log, so that the lines of the cases before it are
        // not counted.
        const size_t before = libraryLog().size();
        if (c.failing)
            sim.failAt(c.failing, 1, -1001);
        auto stream = system.createStreamSource(camera);
        ASSERT_TRUE(stream);
        EXPECT_EQ(stream->startGrabbing(), c.failing == nullptr);
        // Called after a failed start too. The expected lists hold just one stop after the
        // failure, so this call must add none.
        stream->stopGrabbing();
        std::vector<std::string> told;
        for (const std::string& line : said(loggedLines(libraryLog().substr(before), "")))
            if (contains(line, "DSStartAcquisition") || contains(line, "DSStopAcquisition") ||
                contains(line, "isNeedReStartAcquisition"))
                told.push_back(line);
        EXPECT_EQ(told, c.said);
    }
}

// Opens the camera with one zone, then sets two zones and opens it again, since the grabber gets
// its geometry when the camera connects. The line width is written at the connection and once more
// at the start.
TEST_F(GenTLGrabberTest, GivesAEuresysGrabberTheCamerasGeometry)
{
    discover();
    auto camera = open(EuresysKey);
    // One zone: the grabber's stream gets the plain geometry and no line width.
    EXPECT_TRUE(journalHas("GCWritePort DS SimIF_CXP_Euresys DeviceTapGeometry 0 -> 0"));
    EXPECT_TRUE(journalHas("GCWritePort DS SimIF_CXP_Euresys StripeArrangement 0 -> 0"));
    EXPECT_TRUE(journalHas("GCWritePort DS SimIF_CXP_Euresys LineWidth 0 -> 0"));

    ASSERT_TRUE(Korva::GenICam::CEnumNode(camera, "DeviceTapGeometry").setValueBySymbol("Geometry_1X_2YE"));
    ASSERT_TRUE(Korva::GenICam::CIntNode(camera, "Image1StreamID").setValue(5));
    ASSERT_TRUE(Korva::GenICam::CIntNode(camera, "Image2StreamID").setValue(6));
    camera->disConnect();
    ASSERT_TRUE(camera->connect());
    auto stream = system.createStreamSource(camera);
    ASSERT_TRUE(stream && stream->startGrabbing());
    // Also holds the writes of the first connection. Those carried 0, so the values looked for
    // here can only come from the second connection and the start.
    const std::string written = journal();
    EXPECT_TRUE(contains(written, "GCWritePort DS SimIF_CXP_Euresys Image1StreamID 5 -> 0"));
    EXPECT_TRUE(contains(written, "GCWritePort DS SimIF_CXP_Euresys Image2StreamID 6 -> 0"));
    EXPECT_TRUE(contains(written, "GCWritePort DS SimIF_CXP_Euresys DeviceTapGeometry 1 -> 0"));
    EXPECT_TRUE(contains(written, "GCWritePort DS SimIF_CXP_Euresys StripeArrangement 1 -> 0"));
    // The stream's width of 4096 at 8 bits; again at each start.
    EXPECT_GE(countOf(written, "GCWritePort DS SimIF_CXP_Euresys LineWidth 4096 -> 0"), 2U);
    // Reads back what the grabber's register holds in the end, where the journal only tells what
    // was written on the way.
    EXPECT_EQ(sim.streamRegister(EuresysInterface, "LineWidth"), 4096U);
    // The two zones come as one frame, of which the grabber tells the lines of one: the camera's whole height.
    Korva::GenICam::CFrame frame;
    // With two zones of equal height the grabber tells 24 lines, and the library has to make 48 of
    // them.
    ASSERT_TRUE(stream->getFrame(frame, 2000));
    EXPECT_EQ(frame.getImageHeight(), 48U);
    EXPECT_EQ(frame.getImageWidth(), 64U);
    frame.reset();
    stream->stopGrabbing();
}

// Nothing is opened here: discovery alone must supply these values. They are also the parts of the
// key, as SimVendor:SN-GEV-0:SimIF_GEV_SimIF_GEV#dev0 joins vendor, serial number, interface ID
// and device ID.
TEST_F(GenTLGrabberTest, DescribesTheCameraAndTheInterfaceAsTheProducerDoes)
{
    discover();
    const auto camera = system.getCameraPtr(GevKey);
    const auto view = Korva::GenICam::IGenTLCamera::getInstance(camera);
    ASSERT_TRUE(view);
    EXPECT_STREQ(view->getVenderName(), "SimVendor");
    EXPECT_STREQ(view->getModelName(), "SimCam-GEV");
    EXPECT_STREQ(view->getSerialNum(), "SN-GEV-0");
    EXPECT_STREQ(view->getDeviceID(), "SimIF_GEV#dev0");
    EXPECT_STREQ(view->getTLType(), "GEV");
    EXPECT_STREQ(view->getDisplayName(), "SN-GEV-0");
    EXPECT_EQ(view->getAccessStatus(), 1);

    const auto interface = Korva::GenICam::IGenTLInterface::getInstance(camera);
    ASSERT_TRUE(interface);
    EXPECT_STREQ(interface->getInterfaceID(), "SimIF_GEV");
    EXPECT_STREQ(interface->getVendorName(), "QXSDK Simulation");
    EXPECT_STREQ(interface->getDescription(), "QXSDK Simulation");
    // Without a camera there is no view: the result is an empty pointer, not an exception.
    EXPECT_FALSE(Korva::GenICam::IGenTLCamera::getInstance(nullptr));
}

TEST_F(GenTLGrabberTest, TheInterfaceViewKeepsTheCameraObjectThatItWasMadeFor)
{
    discover();
    auto camera = system.getCameraPtr(ZippedKey);
    // Watches the camera object without keeping it alive. Once the test drops its own pointer and
    // discovers again, the object lives only if something else holds it, so the view must stay in
    // scope until the check.
    const Korva::Memory::TWeakPtr<Korva::GenICam::ICamera> weak(camera);
    const auto interface = Korva::GenICam::IGenTLInterface::getInstance(camera);
    ASSERT_TRUE(interface);
    camera.reset();
    discover();
    EXPECT_FALSE(weak.expired());
}

TEST_F(GenTLGrabberTest, ReadsAndSwitchesThePowerOverCoaXPressOfTheInterface)
{
    discover();
    const auto camera = system.getCameraPtr(CoaXPressKey);
    const auto interface = Korva::GenICam::IGenTLInterface::getInstance(camera);
    ASSERT_TRUE(interface);
    double value = -1;
    EXPECT_FALSE(interface->getDoubleFeatureValue("CxpPoCxpCurrent", value)) << "the camera is not open";

    // The view was made while the camera was closed and is used again unchanged, so it must follow
    // the camera's state and not the state at its creation.
    open(CoaXPressKey);
    EXPECT_TRUE(interface->getDoubleFeatureValue("CxpPoCxpCurrent", value));
    EXPECT_DOUBLE_EQ(value, 0.25);
    EXPECT_TRUE(interface->getDoubleFeatureValue("CxpPoCxpVoltage", value));
    EXPECT_DOUBLE_EQ(value, 24.0);
    EXPECT_FALSE(interface->setDoubleFeatureValue("CxpPoCxpVoltage", 12.0));

    // Starts at a value other than the 2 written below, so the comparison proves that the read
    // filled it in.
    uint32_t selector = 9;
    EXPECT_TRUE(interface->setIntFeatureValue("CxpPoCxpHostConnectionSelector", 2));
    EXPECT_TRUE(interface->getIntFeatureValue("CxpPoCxpHostConnectionSelector", selector));
    EXPECT_EQ(selector, 2U);
    // The current is a floating-point feature, and reading it as an integer is refused, not
    // rounded.
    EXPECT_FALSE(interface->getIntFeatureValue("CxpPoCxpCurrent", selector));
    // The 77 reaches the interface's port as 1, as the journal shows.
    EXPECT_TRUE(interface->setIntFeatureValue("CxpPoCxpAuto", 77));
    EXPECT_TRUE(journalHas("GCWritePort IF 0x10 4 1 -> 0"));
}

// A failure that the interface's features raise goes to the foundation's print log, and becomes the last error.
TEST_F(GenTLGrabberTest, AFailedReadOfAnInterfaceFeatureIsPrintedAndBecomesTheLastError)
{
    discover();
    const auto camera = system.getCameraPtr(CoaXPressKey);
    const auto interface = Korva::GenICam::IGenTLInterface::getInstance(camera);
    ASSERT_TRUE(interface);
    // The camera has to be open, or the read would fail for that reason before it came to the
    // failing port.
    open(CoaXPressKey);
    std::vector<std::string> printed;
    Korva::Infra::PrintProc print = [&](const char* line) {
        printed.emplace_back(line);
        return true;
    };
    ASSERT_TRUE(Korva::Infra::attachPrint(print));
    // The failure is expected on the print log alone. The last check wants no exception line in
    // the library's log from here on.
    const size_t before = libraryLog().size();
    sim.failAt("GCReadPort", 0, -1001);
    double value = -1;
    EXPECT_FALSE(interface->getDoubleFeatureValue("CxpPoCxpVoltage", value));
    sim.clearFailures();
    // The callback writes to a local vector, so it must be detached before the test ends. The
    // checks since attaching do not return early, so this line is reached after a failed one too.
    Korva::Infra::detachPrint(print);

    EXPECT_EQ(Korva::Infra::getLastError(), 8);
    const std::string text = Korva::Infra::getErrMsg(8);
    EXPECT_TRUE(text.starts_with("exception:[")) << text;
    const auto isTheFailure = [&](const std::string& line) { return contains(line, "error ") && contains(line, text); };
    EXPECT_EQ(std::ranges::count_if(printed, isTheFailure), 1) << testing::PrintToString(printed);
    EXPECT_EQ(said(loggedLines(libraryLog().substr(before), "exception:[")), std::vector<std::string>{});
}

TEST_F(GenTLGrabberTest, TheCamerasLogEndsWhenTheCameraIsLostAndStartsAgainWithItsReconnection)
{
    const CommandFile commands("SimVendor_SN-CXP-2.txt");
    const auto ends = [] { return countOf(readFile("state/qxsdk/qxsdk.log"), "create deviceLogThread end."); };
    // The process's log holds the ends of earlier tests' threads too.
    const size_t endedBefore = ends();
    discover();
    auto camera = open(CoaXPressKey);
    // Waits until the library has switched the camera's log on, so that the log thread is running
    // before the camera is lost.
    ASSERT_TRUE(
        eventually([&] { return journalHas("GCWritePort DEV 0xd4000900 4 1 -> 0"); }, std::chrono::seconds(10)));
    const auto ended = [&] { return ends() > endedBefore; };
    EXPECT_FALSE(ended());
    sim.failAt("GCReadPort:Device", 0, -1010);
    ASSERT_TRUE(eventually([&] { return !camera->isConnected(); }, std::chrono::seconds(8)));
    EXPECT_TRUE(eventually(ended, std::chrono::seconds(5))) << "the log thread still runs for a lost camera";
    // The device's reads fail until this call, so a reconnection before it would meet the same
    // failure.
    sim.clearFailures();

    const auto switchedOn = [&] { return countOf(journal(), "GCWritePort DEV 0xd4000900 4 1 -> 0"); };
    // The journal already holds the write of the first connection, so only a higher count shows
    // that the log was switched on again.
    const size_t before = switchedOn();
    ASSERT_TRUE(camera->connect(Korva::GenICam::ICamera::accessPermissionControl));
    EXPECT_TRUE(eventually([&] { return switchedOn() > before; }, std::chrono::seconds(10)))
        << "the camera's log is not switched on again";
}

TEST_F(GenTLGrabberTest, SendsTheCommandFileToTheCameraAndKeepsItsLog)
{
    const CommandFile commands("SimVendor_SN-CXP-2.txt");
    const std::time_t now = std::time(nullptr);
    std::tm local = {};
    localtime_r(&now, &local);
    // The month and the day are not padded: a tm_mon of 2 gives "3", not "03".
    const std::string logFile = std::to_string(local.tm_year + 1900) + "-" + std::to_string(local.tm_mon + 1) + "-" +
                                std::to_string(local.tm_mday) + "_SimCam-CXP_SimVendor_SN-CXP-2.log";
    // An earlier test's camera may have written its log already.
    std::filesystem::remove(logFile);
    discover();
    open(CoaXPressKey);
    ASSERT_TRUE(eventually([&] { return readFile(logFile).find("log piece of SN-CXP-2") != std::string::npos; },
                           std::chrono::seconds(10)));
    EXPECT_TRUE(journalHas("GCWritePort DEV 0xd4000900 4 1 -> 0"));
    // The log is read once before the file's commands are sent, so the piece may be there before the command.
    EXPECT_TRUE(eventually([&] { return journalHas("GCWritePort DEV 0xd4000500 12"); }, std::chrono::seconds(10)));

    // A GigE Vision camera has no such log.
    const CommandFile otherCommands("SimVendor_SN-GEV-0.txt");
    // The CoaXPress camera is still open and has written to this address, so the check is that the
    // count stays the same, not that it is zero.
    const size_t before = countOf(journal(), "0xd4000900");
    open(GevKey);
    // A write that must not come cannot be polled for, so the test gives it a fixed time to
    // appear.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(countOf(journal(), "0xd4000900"), before);
}
