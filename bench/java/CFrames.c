/* Takes frames of the first GigE Vision camera through IQX_GetFrame, and prints the frames that were whole, the
 * seconds that they took and the processor seconds of the whole process meanwhile. The first frames only warm up.
 *
 *     CFrames <frames> */

#define _POSIX_C_SOURCE 200809L

#include "qxsdk/iqx.h"

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static double seconds(clockid_t clock)
{
    struct timespec time;
    clock_gettime(clock, &time);
    return (double)time.tv_sec + (double)time.tv_nsec * 1e-9;
}

int main(int argc, char** argv)
{
    const int frames = argc > 1 ? atoi(argv[1]) : 1000;
    IQX_DeviceList list;
    IQX_HANDLE handle = NULL;
    for (int tries = 0; tries < 100 && (IQX_EnumDevices(&list, IQX_INTERFACE_GIGE) != IQX_OK || list.count == 0);
         ++tries) {
    }
    if (list.count == 0 || IQX_CreateHandle(&handle, IQX_BY_CAMERA_KEY, list.pDevInfo[0].cameraKey) != IQX_OK ||
        IQX_Open(handle) != IQX_OK || IQX_StartGrabbing(handle) != IQX_OK) {
        fprintf(stderr, "no camera\n");
        return 2;
    }
    int whole = 0;
    double wall = 0, cpu = 0;
    for (int count = -20; count < frames; ++count) {
        if (count == 0) {
            wall = seconds(CLOCK_MONOTONIC);
            cpu = seconds(CLOCK_PROCESS_CPUTIME_ID);
        }
        IQX_Frame frame;
        if (IQX_GetFrame(handle, &frame, 5000) != IQX_OK)
            break;
        whole += count >= 0 && frame.frameInfo.frameStatus == 0 &&
                 frame.frameInfo.imageSize == frame.frameInfo.imageWidth * frame.frameInfo.imageHeight;
        IQX_ReleaseFrame(handle, &frame);
    }
    printf("%d %f %f\n", whole, seconds(CLOCK_MONOTONIC) - wall, seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu);
    IQX_DestroyHandle(handle);
    return 0;
}
