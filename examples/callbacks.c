/* Opens the first camera, and has its frames and events delivered to callbacks. */
#define _POSIX_C_SOURCE 200809L

#include <qxsdk/iqx.h>

#include <inttypes.h>
#include <semaphore.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

enum { FRAME_COUNT = 10, TIMEOUT_SECONDS = 30, USAGE_ERROR = 2 };

static const char USAGE[] = "usage: callbacks\nHas the first camera's frames and events delivered to callbacks.\n";

/* Each call writes the reason for its failure to the log. */
#define LOG_FILE "~/.local/state/qxsdk/qxsdk.log, unless XDG_STATE_HOME or SDKLOG_default.properties moves it"

/* Every callback runs on a thread of the library. This is what the frame callback shares with main(). */
typedef struct Progress {
    int frames;
    sem_t done;
} Progress;

static void onFrame(IQX_Frame* frame, void* user)
{
    Progress* progress = user;
    if (progress->frames == FRAME_COUNT)
        return;

    /* The pixels are at frame->pData until this function returns; IQX_CloneFrame keeps them for longer. */
    printf("Frame %" PRIu64 ": %u x %u\n", frame->frameInfo.blockID, frame->frameInfo.imageWidth,
           frame->frameInfo.imageHeight);
    if (++progress->frames == FRAME_COUNT)
        sem_post(&progress->done);
}

static void onStreamEvent(const IQX_SStreamArg* event, void* user)
{
    (void)user;
    if (event->streamEventStatus != IQX_STREAM_EVENT_NORMAL)
        printf("Frame %" PRIu64 " was lost: stream event %u\n", event->blockID, event->streamEventStatus);
}

static void onCameraEvent(const IQX_SMsgChannelArg* event, void* user)
{
    (void)user;
    printf("Event 0x%04X for frame %" PRIu64 "\n", event->eventID, event->blockID);
}

static bool succeeded(int result, const char* step)
{
    if (result != IQX_OK)
        fprintf(stderr, "Cannot %s: error %d (see qxsdk/iqx_types.h); the log says why: %s\n", step, result, LOG_FILE);
    return result == IQX_OK;
}

static bool awaitFrames(Progress* progress)
{
    const struct timespec deadline = {.tv_sec = time(NULL) + TIMEOUT_SECONDS};
    if (sem_timedwait(&progress->done, &deadline) == 0)
        return true;
    fprintf(stderr, "Too few frames arrived. Is the camera waiting for a trigger?\n");
    return false;
}

/* Has the camera announce the end of each exposure, if it can. */
static void enableExposureEvents(IQX_HANDLE camera)
{
    if (IQX_SetEnumFeatureSymbol(camera, "EventSelector", "ExposureEnd") != IQX_OK ||
        IQX_SetEnumFeatureSymbol(camera, "EventNotification", "On") != IQX_OK)
        printf("This camera does not announce its exposures.\n");
}

/* There is no connection callback here: without one, the handle gets a lost camera back by itself. */
static bool run(IQX_HANDLE camera, Progress* progress)
{
    if (!succeeded(IQX_Open(camera), "open the camera"))
        return false;
    enableExposureEvents(camera);
    return succeeded(IQX_SubscribeStreamArg(camera, onStreamEvent, NULL), "subscribe to stream events") &&
           succeeded(IQX_SubscribeMsgChannelArg(camera, onCameraEvent, NULL), "subscribe to camera events") &&
           succeeded(IQX_AttachGrabbing(camera, onFrame, progress), "attach the frame callback") &&
           succeeded(IQX_StartGrabbing(camera), "start grabbing") && awaitFrames(progress);
}

int main(int argc, char** argv)
{
    if (argc > 1) {
        const bool help = strcmp(argv[1], "--help") == 0;
        if (!help)
            fprintf(stderr, "callbacks takes no argument, not %s\n", argv[1]);
        fputs(USAGE, help ? stdout : stderr);
        return help ? EXIT_SUCCESS : USAGE_ERROR;
    }
    const uint32_t first = 0;
    IQX_DeviceList devices;
    IQX_HANDLE camera;
    if (IQX_EnumDevices(&devices, IQX_INTERFACE_ALL) != IQX_OK ||
        IQX_CreateHandle(&camera, IQX_BY_INDEX, &first) != IQX_OK) {
        fprintf(stderr, "No camera found. The log is ~/.local/state/qxsdk/qxsdk.log, unless XDG_STATE_HOME or "
                        "SDKLOG_default.properties moves it.\nA GigE Vision camera that is not found may be behind a "
                        "firewall or rp_filter: see docs/gige-network.md.\n");
        return EXIT_FAILURE;
    }

    Progress progress = {0};
    sem_init(&progress.done, 0, 0);
    const bool ran = run(camera, &progress);
    IQX_DestroyHandle(camera); /* closes the camera, and waits for a running frame callback */
    sem_destroy(&progress.done);
    return ran ? EXIT_SUCCESS : EXIT_FAILURE;
}
