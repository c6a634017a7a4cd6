// Opens the first camera as an integrated camera, sets a region and a software trigger, and grabs frames by call and
// then by callback.

#include <qxsdk/genicam/IntegratedCamera.h>
#include <qxsdk/infra/Error.h>

#include <chrono>
#include <cinttypes>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

using namespace Korva;
using namespace Korva::GenICam;

namespace {

constexpr char Name[] = "integrated";
constexpr char Purpose[] = "Grabs frames from the first camera as an integrated camera, by call and by callback.";
constexpr int UsageError = 2;
constexpr int FrameCount = 5;
constexpr uint32_t FrameTimeoutMs = 5000;

// Takes its text from the library's last error, so it belongs directly behind the call that
// failed. Its constant false becomes the result of the "||" chains below.
bool fail(const char* step)
{
    std::fprintf(stderr, "Cannot %s: %s\n", step, Infra::getErrMsg(Infra::getLastError()));
    return false;
}

void describe(const char* how, const CFrame& frame)
{
    std::printf("%s frame %" PRIu64 ": %u x %u\n", how, frame.getBlockId(), frame.getImageWidth(),
                frame.getImageHeight());
}

bool setUp(CIntegratedCamera& camera)
{
    if (!camera.setROI(16, 8, 128, 96))
        return fail("set the region");
    // The calls stop at the first one that is refused, and only then does fail() run. One message
    // stands for all three settings.
    return (camera.setTriggerSelector(CIntegratedCamera::triggerSelectorFrameStart) &&
            camera.setTriggerMode(CIntegratedCamera::triggerModeOn) &&
            camera.setTriggerSource(CIntegratedCamera::triggerSourceSoftware)) ||
           fail("set the trigger");
}

// Relies on the software trigger that setUp() chose and on grabbing having been started: each turn
// asks for one frame and fetches it.
bool grabByCall(CIntegratedCamera& camera)
{
    for (int i = 0; i < FrameCount; ++i) {
        CFrame frame; // holds one of the stream's buffers until the end of the loop's body
        // The trigger comes first because the frame is its answer. If the command fails, "||"
        // skips the wait of up to five seconds.
        if (!camera.executeSoftTriggerCmd() || !camera.getFrame(frame, FrameTimeoutMs))
            return fail("get a frame");
        describe("Polled", frame);
    }
    return true;
}

bool grabByCallback(CIntegratedCamera& camera)
{
    // The mutex guards the counter, which the callback raises on the library's thread while this
    // function reads it. The callback holds all three locals by reference.
    std::mutex mutex;
    std::condition_variable arrived;
    int received = 0;
    // Runs on the library's thread; the CFrame lasts only for the call.
    const CIntegratedCamera::FrameProc onFrame = [&](const CFrame& frame) {
        describe("Called back with", frame);
        // Taken after the printing, so that the waiting thread is not held up by output.
        const std::lock_guard lock(mutex);
        ++received;
        arrived.notify_one();
    };
    if (!camera.attachGrabbing(onFrame))
        return fail("attach the callback");

    bool all = true;
    for (int i = 0; i < FrameCount && all; ++i) {
        if (!camera.executeSoftTriggerCmd())
            return fail("trigger");
        std::unique_lock lock(mutex);
        // Counting keeps a frame that arrives before the wait begins: the condition is tested
        // first, under the lock. At i = 2 it asks for a third call, so received must be at least
        // 3. On a timeout the result is the condition's last value, and false ends the loop.
        all = arrived.wait_for(lock, std::chrono::milliseconds(FrameTimeoutMs), [&] { return received > i; });
    }
    // The wait matters because the callback uses this function's locals, which must outlast it.
    camera.detachGrabbing(onFrame); // waits for a call that is running
    return all || fail("get a frame by callback");
}

bool run()
{
    const CIntegratedCameraPtr camera = CIntegratedCamera::getInstanceByIndex(0);
    if (!camera) {
        std::fprintf(stderr,
                     "No camera found. The log is ~/.local/state/qxsdk/qxsdk.log, unless XDG_STATE_HOME or "
                     "SDKLOG_default.properties moves it.\nA GigE Vision camera that is not found may be behind a "
                     "firewall or rp_filter: see docs/gige-network.md.\n");
        return false;
    }
    std::printf("%s %s, serial number %s\n", camera->getVendorName(), camera->getModelName(),
                camera->getSerialNumber());
    if (!camera->open())
        return fail("open the camera");

    // The order counts: region and trigger are set before grabbing starts, and both ways of
    // grabbing share that one start. The first failure skips the rest, having printed its own
    // message.
    const bool grabbed = setUp(*camera) && (camera->startGrabbing() || fail("start grabbing")) && grabByCall(*camera) &&
                         grabByCallback(*camera);
    // Reached whatever the outcome above, even when setUp() failed and grabbing never started.
    camera->stopGrabbing();
    camera->close();
    return grabbed;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1) {
        const bool help = std::strcmp(argv[1], "--help") == 0;
        if (!help)
            std::fprintf(stderr, "%s takes no argument, not %s\n", Name, argv[1]);
        std::fprintf(help ? stdout : stderr, "usage: %s\n%s\n", Name, Purpose);
        return help ? EXIT_SUCCESS : UsageError;
    }
    return run() ? EXIT_SUCCESS : EXIT_FAILURE;
}
