/* Grabs one frame of the first camera, then exits in the way that its argument names: "close", "leave-open",
 * "from-callback", or "hold-frames", which leaves the camera open with that frame and a clone of it still held.
 * Prints the milliseconds from that frame to the end of the library's exit handlers. */
#define _POSIX_C_SOURCE 200809L

#include <qxsdk/iqx.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static struct timespec began;

static void printElapsedTime(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    printf("%.1f\n", (now.tv_sec - began.tv_sec) * 1e3 + (now.tv_nsec - began.tv_nsec) / 1e6);
}

static void ignoreFrame(IQX_Frame* frame, void* user)
{
    (void)frame;
    (void)user;
}

static void exitNow(IQX_Frame* frame, void* user)
{
    ignoreFrame(frame, user);
    clock_gettime(CLOCK_MONOTONIC, &began);
    exit(EXIT_SUCCESS);
}

int main(int argc, char** argv)
{
    const uint32_t first = 0;
    IQX_DeviceList list;
    IQX_HANDLE handle;
    IQX_Frame frame;
    IQX_Frame clone;

    atexit(printElapsedTime);
    if (argc != 2 || IQX_EnumDevices(&list, IQX_INTERFACE_ALL) || IQX_CreateHandle(&handle, IQX_BY_INDEX, &first) ||
        IQX_Open(handle) || IQX_StartGrabbing(handle) || IQX_GetFrame(handle, &frame, 20000))
        return EXIT_FAILURE;
    if (strcmp(argv[1], "hold-frames") == 0 ? IQX_CloneFrame(handle, &frame, &clone) : IQX_ReleaseFrame(handle, &frame))
        return EXIT_FAILURE;

    if (strcmp(argv[1], "from-callback") == 0) {
        IQX_AttachGrabbing(handle, exitNow, NULL);
        for (;;)
            pause();
    }
    IQX_AttachGrabbing(handle, ignoreFrame, NULL);
    clock_gettime(CLOCK_MONOTONIC, &began);
    if (strcmp(argv[1], "close") == 0 && (IQX_Close(handle) || IQX_DestroyHandle(handle)))
        return EXIT_FAILURE;
    return EXIT_SUCCESS;
}
