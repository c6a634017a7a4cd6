// Opens the first camera, sets its exposure time, and grabs ten frames.

#include <qxsdk/genicam/System.h>
#include <qxsdk/infra/Error.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace Korva;
using namespace Korva::GenICam;

namespace {

constexpr char Name[] = "grab_cpp";
constexpr char Purpose[] = "Grabs ten frames from the first camera, with its exposure time set.";
constexpr int UsageError = 2;
constexpr int FrameCount = 10;
constexpr uint32_t FrameTimeoutMs = 5000;
constexpr double ExposureTimeUs = 10000;

// Reads the library's last error, so call it directly after the step that failed. The result is
// false in every case, which lets callers write "return fail(...)" or put it behind "||".
bool fail(const char* step)
{
    std::fprintf(stderr, "Cannot %s: %s\n", step, Infra::getErrMsg(Infra::getLastError()));
    return false;
}

bool grab(CSystem& system, const ICameraPtr& camera)
{
    // The same node as CDoubleNode(camera, "ExposureTime"), which is how to reach any other feature.
    CDoubleNode exposureTime = system.createAcquisitionControl(camera)->exposureTime();
    // A camera whose exposure time cannot be written keeps its own value and the grab goes on.
    // Only a write that was tried and refused ends the run.
    if (exposureTime.isWriteable() && !exposureTime.setValue(ExposureTimeUs))
        return fail("set the exposure time");

    const IStreamSourcePtr stream = system.createStreamSource(camera);
    if (!stream || !stream->startGrabbing())
        return fail("start grabbing");

    for (int i = 0; i < FrameCount; ++i) {
        CFrame frame; // holds one of the stream's buffers until the end of the loop's body
        // The limit holds for each frame, not for the whole loop, so ten slow frames may take
        // close to 50 seconds without an error.
        if (!stream->getFrame(frame, FrameTimeoutMs)) {
            std::fprintf(stderr, "No frame arrived. Is the camera waiting for a trigger?\n");
            return false;
        }
        // The pixels are at frame.getImage().
        std::printf("Frame %" PRIu64 ": %u x %u, %u bytes\n", frame.getBlockId(), frame.getImageWidth(),
                    frame.getImageHeight(), frame.getImageSize());
    }
    return stream->stopGrabbing() || fail("stop grabbing");
}

bool run()
{
    CSystem& system = CSystem::getInstance();
    CSystem::CameraList cameras;
    // An empty list counts as a failure even if the discovery itself succeeded, so cameras[0]
    // below exists.
    if (!system.discovery(cameras) || cameras.empty()) {
        std::fprintf(stderr,
                     "No camera found. The log is ~/.local/state/qxsdk/qxsdk.log, unless XDG_STATE_HOME or "
                     "SDKLOG_default.properties moves it.\nA GigE Vision camera that is not found may be behind a "
                     "firewall or rp_filter: see docs/gige-network.md.\n");
        return false;
    }

    const ICameraPtr camera = cameras[0];
    std::printf("%s %s, serial number %s\n", camera->getVendorName(), camera->getModelName(),
                camera->getSerialNumber());
    if (!camera->connect())
        return fail("open the camera");

    // The result is kept rather than returned at once, so that the camera is disconnected after a
    // failed grab too.
    const bool grabbed = grab(system, camera);
    camera->disConnect();
    return grabbed;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1) {
        // Only the first argument is looked at. "--help" prints the usage to stdout and succeeds;
        // anything else prints it to stderr and exits with 2.
        const bool help = std::strcmp(argv[1], "--help") == 0;
        if (!help)
            std::fprintf(stderr, "%s takes no argument, not %s\n", Name, argv[1]);
        std::fprintf(help ? stdout : stderr, "usage: %s\n%s\n", Name, Purpose);
        return help ? EXIT_SUCCESS : UsageError;
    }
    return run() ? EXIT_SUCCESS : EXIT_FAILURE;
}
