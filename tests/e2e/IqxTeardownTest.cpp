/*
 * Checks that closing or destroying a handle works at awkward moments: inside an event procedure,
 * beside one that is still running, during a blocked fetch, and while a whole program exits. The
 * parameterised tests pair each way of ending with each kind of procedure. An arranged event
 * reaches a shared procedure, which runs the test's deed once and raises flags that the test
 * thread waits on. Afterwards the camera must be uncontrolled and must deliver frames to a new
 * handle.
 */
#include "e2e/IqxFixture.h"
#include "support/CameraProgram.h"

#include <future>

using namespace std::chrono_literals;

namespace {

struct Ending {
    const char* name;
    int (*end)(IQX_HANDLE);
};

/// Where a procedure does its one deed. Static, because no call waits for a running event procedure.
std::function<void()> deed;
// Set by the first call before the deed runs, so a test can tell that a procedure is now in
// progress.
std::atomic<bool> deedBegun = false;
// Set after the deed has returned; until then the deed may still be using the fixture's handle.
std::atomic<bool> deedDone = false;

template <class Record>
void doDeed(Record*, void*)
{
    // The exchange lets one call through, even if events arrive together or repeat, as frames do.
    // Later calls return at once.
    if (!deedBegun.exchange(true)) {
        deed();
        deedDone = true;
    }
}

/// Registers a procedure of one kind, and makes it be called.
struct Occasion {
    const char* name;
    void (*arrange)(IQX_HANDLE, Sim::Camera&);
};

const Occasion Occasions[] = {
    {"Frame", [](IQX_HANDLE handle, Sim::Camera&) { IQX_AttachGrabbing(handle, doDeed, nullptr); }},
    {"StreamEvent",
     [](IQX_HANDLE handle, Sim::Camera&) {
         // This frame procedure is empty, so that the deed can come from the stream event alone.
         IQX_AttachGrabbing(
             handle, [](IQX_Frame*, void*) {}, nullptr);
         IQX_SubscribeStreamArg(handle, doDeed, nullptr);
     }},
    {"Update",
     [](IQX_HANDLE handle, Sim::Camera&) {
         // Subscribed before the write, so that the update it causes finds the procedure in place.
         IQX_SubscribeParamUpdateArg(handle, doDeed, nullptr);
         IQX_SetDoubleFeatureValue(handle, "ExposureTime", 2000);
     }},
    {"Message",
     [](IQX_HANDLE handle, Sim::Camera& camera) {
         IQX_SubscribeMsgChannelArgEx(handle, doDeed, nullptr);
         camera.sendEvent({});
     }},
    {"Loss",
     [](IQX_HANDLE handle, Sim::Camera& camera) {
         IQX_SubscribeConnectArg(handle, doDeed, nullptr);
         camera.restart();
     }},
};

const Ending Endings[] = {{"Close", IQX_Close}, {"Destroy", IQX_DestroyHandle}};

class IqxTeardown : public IqxTest, public testing::WithParamInterface<std::tuple<Ending, Occasion>> {
protected:
    IqxTeardown()
    {
        // The flags are static and outlive each test, so a leftover true would suppress the next
        // deed.
        deedBegun = deedDone = false;
        open({.heartbeatTimeout = 1000});
        EXPECT_EQ(IQX_StartGrabbing(handle), IQX_OK);
    }

    int end() { return std::get<Ending>(GetParam()).end(handle); }
    void arrange() { std::get<Occasion>(GetParam()).arrange(handle, camera()); }

    void expectCameraIsFreeForANewStart()
    {
        // Must come first: the deed reads the handle member, which is overwritten below.
        ASSERT_TRUE(eventually([] { return deedDone.load(); }));
        EXPECT_FALSE(camera().isControlled());
        ASSERT_EQ(IQX_CreateHandle(&handle, IQX_BY_CAMERA_KEY, "QXSDK:SIM0001"), IQX_OK);
        ASSERT_EQ(IQX_Open(handle), IQX_OK);
        ASSERT_EQ(IQX_StartGrabbing(handle), IQX_OK);
        EXPECT_TRUE(grabsExactFrames(1));
        EXPECT_EQ(IQX_DestroyHandle(handle), IQX_OK);
    }
};

INSTANTIATE_TEST_SUITE_P(Iqx, IqxTeardown, testing::Combine(testing::ValuesIn(Endings), testing::ValuesIn(Occasions)),
                         [](const auto& test) {
                             // Gives names such as CloseFrame or DestroyLoss, one for each of the
                             // 2 x 5 pairs.
                             return std::string(std::get<Ending>(test.param).name) +
                                    std::get<Occasion>(test.param).name;
                         });

TEST_P(IqxTeardown, FromACallback)
{
    deed = [this] { EXPECT_EQ(end(), IQX_OK); };
    arrange();
    expectCameraIsFreeForANewStart();
}

TEST_P(IqxTeardown, DuringACallbackThatDoesTheSame)
{
    deed = [this] {
        // Holds the procedure until acquisition has stopped, so that its own calls overlap the
        // ending begun on the test thread.
        EXPECT_TRUE(eventually([this] { return !camera().isAcquiring(); }));
        IQX_SubscribeMsgChannelArgEx(handle, nullptr, nullptr);
        // The result is not checked, because two threads end the same handle and either may come
        // second.
        end();
    };
    arrange();
    // Without this wait the test thread could end the handle before any procedure had started.
    ASSERT_TRUE(eventually([] { return deedBegun.load(); }));
    end();
    expectCameraIsFreeForANewStart();
}

using IqxEnd = IqxTest;

TEST_F(IqxEnd, ClosingOrDestroyingWakesAFetch)
{
    create({.triggered = true});
    // Close has to come first in the table: it leaves the handle usable for the second round,
    // which destroys it.
    for (const Ending& ending : Endings) {
        ASSERT_EQ(IQX_Open(handle), IQX_OK);
        ASSERT_EQ(IQX_StartGrabbing(handle), IQX_OK);
        auto fetch = std::async(std::launch::async, [this] {
            IQX_Frame frame;
            return IQX_GetFrame(handle, &frame, UINT32_MAX);
        });
        // Still pending after 100 ms, so the fetch is blocked when the handle is ended.
        ASSERT_EQ(fetch.wait_for(100ms), std::future_status::timeout);
        EXPECT_EQ(ending.end(handle), IQX_OK);
        EXPECT_NE(fetch.get(), IQX_OK);
    }
}

TEST_F(IqxEnd, ClosingWaitsForTheFrameCallbackWhoseImageStaysWhole)
{
    // Goes from 0 to 1 when the callback has started, and to 2 when it may finish. Static, because
    // a lambda converted to a function pointer cannot capture.
    static std::atomic<int> stage = 0;
    const IQX_FrameCallBack slow = [](IQX_Frame* frame, void*) {
        stage = 1;
        eventually([] { return stage == 2; });
        EXPECT_TRUE(isExact(*frame));
    };
    open({.triggered = true});
    ASSERT_EQ(IQX_AttachGrabbing(handle, slow, nullptr), IQX_OK);
    ASSERT_EQ(IQX_StartGrabbing(handle), IQX_OK);
    camera().sendFrames();
    ASSERT_TRUE(eventually([] { return stage == 1; }));

    auto closed = std::async(std::launch::async, IQX_Close, handle);
    // A close that did not wait for the callback would be ready within this time.
    EXPECT_EQ(closed.wait_for(200ms), std::future_status::timeout);
    stage = 2;
    EXPECT_EQ(closed.get(), IQX_OK);
}

TEST_F(IqxEnd, AFrameCallbackMayCloseOpenAndGoOn)
{
    static FrameCounter counter;
    const IQX_FrameCallBack reopen = [](IQX_Frame*, void* own) {
        EXPECT_EQ(IQX_Close(own), IQX_OK);
        EXPECT_EQ(IQX_Open(own), IQX_OK);
        EXPECT_EQ(IQX_AttachGrabbing(own, FrameCounter::onFrame, &counter), IQX_OK);
        EXPECT_EQ(IQX_StartGrabbing(own), IQX_OK);
        // The new callback must stay silent while this one is still running; the count is expected
        // to rise only after the return.
        EXPECT_FALSE(eventually([] { return counter.exact > 0; }, 100ms)) << "two callbacks ran at once";
    };
    open();
    ASSERT_EQ(IQX_StartGrabbing(handle), IQX_OK);
    ASSERT_EQ(IQX_AttachGrabbing(handle, reopen, handle), IQX_OK);
    EXPECT_TRUE(counter.getsMore());
}

/// The program's sleeping threads have at least this long to go when it begins to close.
constexpr int ShortestSleepMs = 300;

/// Also with a frame and its clone still held, which a build with LeakSanitizer reports if they are lost.
TEST_F(IqxEnd, AProgramLeavesItsCameraFreeAndWaitsOutNoSleepHoweverItExits)
{
    // With so long a heartbeat timeout, the camera should be free because the program released it,
    // not because its silence was noticed.
    Sim::Camera& simulated = rig.addCamera({.heartbeatTimeout = 60'000});
    for (const char* way : {"close", "leave-open", "from-callback", "hold-frames"}) {
        CommandResult result;
        // A busy machine may delay any one run, but a sleep delays every run.
        EXPECT_TRUE(eventually([&] {
            result = runCameraProgram(simulated, "timeout 100 " + testProgram("GrabOneAndExit") + " " + way);
            // A failed run ends the retries before its output is parsed, and the status check
            // below reports it. Otherwise an output of 450 means another try, and 120 passes.
            return result.status != 0 || std::stoi(result.output) < ShortestSleepMs;
        })) << way
            << " took " << result.output;
        EXPECT_EQ(result.status, 0) << way;
        EXPECT_FALSE(simulated.isControlled()) << way;
    }
}

} // namespace
