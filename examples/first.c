/*
 * Grabs ten frames from the first camera found, fetching each with a blocking call, and prints
 * their sizes and first bytes. The frame count also decides the outcome: the exit status is 0 for
 * ten frames, 1 for fewer or no camera, and 2 for a wrong argument.
 */
#include <qxsdk/iqx.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char** argv)
{
    IQX_DeviceList devices;
    IQX_HANDLE camera = NULL;
    IQX_Frame frame;
    uint32_t index = 0;
    int count = 0;

    if (argc > 1) {
        const int help = strcmp(argv[1], "--help") == 0;
        if (!help)
            fprintf(stderr, "first takes no argument, not %s\n", argv[1]);
        fprintf(help ? stdout : stderr, "usage: first\nGrabs ten frames from the first camera.\n");
        return help ? 0 : 2;
    }
    if (IQX_EnumDevices(&devices, IQX_INTERFACE_ALL) != IQX_OK || devices.count == 0) {
        fprintf(stderr, "No camera found. The log is ~/.local/state/qxsdk/qxsdk.log, unless XDG_STATE_HOME or "
                        "SDKLOG_default.properties moves it.\nA GigE Vision camera that is not found may be behind a "
                        "firewall or rp_filter: see docs/gige-network.md.\n");
        return 1;
    }
    /* Any result other than 0 counts as a failure, and the first one skips the calls after it. */
    if (IQX_CreateHandle(&camera, IQX_BY_INDEX, &index) || IQX_Open(camera) || IQX_StartGrabbing(camera)) {
        fprintf(stderr, "The camera did not open.\n");
    } else {
        /* The count is tested first, so no eleventh frame is requested. Each frame is released
           before the next is fetched. */
        for (; count < 10 && IQX_GetFrame(camera, &frame, 5000) == IQX_OK; ++count) {
            printf("%u x %u, first byte %u\n", frame.frameInfo.imageWidth, frame.frameInfo.imageHeight, frame.pData[0]);
            IQX_ReleaseFrame(camera, &frame);
        }
        if (count < 10)
            fprintf(stderr, "No frame came within 5 s.\n");
    }
    IQX_DestroyHandle(camera);
    return count == 10 ? 0 : 1;
}
