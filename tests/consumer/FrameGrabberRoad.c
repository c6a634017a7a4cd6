/* Goes the frame-grabber interface's whole road: lists the cards of a kind and the cameras behind them, opens the first
 * camera's card, then the camera, and saves three frames fetched by call in the folder "polled" and three handed to a
 * procedure in "called", each named by its block id. Then it prints the statistics' kind and closes.
 *
 *     consumer MASK [TRIGGER [MODULE FAMILY DEVICE]]
 *
 * With TRIGGER, the name of a command feature of the card ("-" for none), each frame is asked for with that command.
 * With MODULE, the simulated drivers' module that the stored settings name, the program first plugs a device of the
 * family into it, as someone would plug a card into the machine. */

#define _POSIX_C_SOURCE 200809L

#include "qxsdk/iqx_fg.h"

#include <dlfcn.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#define FRAMES 3

static int failed(const char* call, int result)
{
    printf("%s: %d\n", call, result);
    return 1;
}

static void save(const char* folder, const IQX_Frame* frame)
{
    char path[64];
    snprintf(path, sizeof path, "%s/%llu", folder, (unsigned long long)frame->frameInfo.blockID);
    FILE* file = fopen(path, "wb");
    if (file) {
        fwrite(frame->pData, 1, frame->frameInfo.imageSize, file);
        fclose(file);
    }
}

static pthread_mutex_t calledMutex = PTHREAD_MUTEX_INITIALIZER;
static int called = 0;

static int calledSoFar(void)
{
    pthread_mutex_lock(&calledMutex);
    const int count = called;
    pthread_mutex_unlock(&calledMutex);
    return count;
}

static void onFrame(IQX_Frame* frame, void* user)
{
    (void)user;
    pthread_mutex_lock(&calledMutex);
    if (called < FRAMES) {
        save("called", frame);
        ++called;
    }
    pthread_mutex_unlock(&calledMutex);
}

static void pauseMs(long milliseconds)
{
    struct timespec wait = {milliseconds / 1000, milliseconds % 1000 * 1000 * 1000};
    nanosleep(&wait, NULL);
}

typedef int (*Plug)(const char* family, const char* path);

static int plug(const char* module, const char* family, const char* device)
{
    void* library = dlopen(module, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return 1;
    Plug plugIn;
    *(void**)&plugIn = dlsym(library, "QXSIM_plug");
    return plugIn ? plugIn(family, device) : 1;
}

/* Lists the cards and the cameras behind them. A camera behind a GigE card may take a few discoveries to answer. */
static int enumerate(uint32_t mask, IQX_FG_InterfaceList* cards, IQX_FG_DeviceList* cameras)
{
    int result = IQX_OK;
    for (int attempt = 0; attempt < 40; ++attempt) {
        if ((result = IQX_FG_EnumInterface(mask, cards)) != IQX_OK)
            return failed("IQX_FG_EnumInterface", result);
        if ((result = IQX_FG_EnumDevices(mask, cameras)) != IQX_OK)
            return failed("IQX_FG_EnumDevices", result);
        if (cards->interfaceNum > 0 && cameras->deviceNum > 0 &&
            cameras->deviceInfoList[0].interfaceInfo.interfaceKey[0])
            return 0;
        pauseMs(250);
    }
    return failed("no camera behind a card", 0);
}

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const uint32_t mask = (uint32_t)strtoul(argv[1], NULL, 0);
    const char* trigger = argc > 2 && strcmp(argv[2], "-") ? argv[2] : NULL;
    if (argc > 5 && plug(argv[3], argv[4], argv[5]) != 0)
        return failed("plug", 0);

    IQX_FG_InterfaceList cards;
    IQX_FG_DeviceList cameras;
    int result = enumerate(mask, &cards, &cameras);
    if (result != 0)
        return result;

    uint32_t card = 0;
    while (card < cards.interfaceNum &&
           strcmp(cards.interfaceInfoList[card].interfaceKey, cameras.deviceInfoList[0].interfaceInfo.interfaceKey))
        ++card;
    if (card == cards.interfaceNum)
        return failed("the camera's card", -1);
    printf("%u cards, %u cameras\n", cards.interfaceNum, cameras.deviceNum);

    const uint32_t index = 0;
    IQX_FG_DEV_HANDLE hDev = NULL;
    IQX_FG_IF_HANDLE hIFDev = NULL;
    printf("camera first: %d\n", IQX_FG_OpenDevice(IQX_FG_BY_INDEX, &index, &hDev));
    if ((result = IQX_FG_OpenInterface(card, &hIFDev)) != IQX_OK)
        return failed("IQX_FG_OpenInterface", result);
    if ((result = IQX_FG_OpenDevice(IQX_FG_BY_INDEX, &index, &hDev)) != IQX_OK)
        return failed("IQX_FG_OpenDevice", result);

    if ((result = IQX_FG_StartGrabbing(hDev)) != IQX_OK)
        return failed("IQX_FG_StartGrabbing", result);
    for (int i = 0; i < FRAMES; ++i) {
        IQX_Frame frame;
        if (trigger)
            IQX_FG_ExecuteCommandFeature(hIFDev, trigger);
        if ((result = IQX_FG_GetFrame(hDev, &frame, 5000)) != IQX_OK)
            return failed("IQX_FG_GetFrame", result);
        save("polled", &frame);
        IQX_FG_ReleaseFrame(hDev, &frame);
    }
    if ((result = IQX_FG_AttachGrabbing(hDev, onFrame, NULL)) != IQX_OK)
        return failed("IQX_FG_AttachGrabbing", result);
    for (int wait = 0; calledSoFar() < FRAMES && wait < 1000; ++wait) {
        if (trigger && wait % 10 == 0)
            IQX_FG_ExecuteCommandFeature(hIFDev, trigger);
        pauseMs(10);
    }
    IQX_FG_AttachGrabbing(hDev, NULL, NULL);

    IQX_StreamStatisticsInfo statistics;
    if ((result = IQX_FG_GetStatisticsInfo(hIFDev, &statistics)) != IQX_OK)
        return failed("IQX_FG_GetStatisticsInfo", result);
    printf("statistics of kind %u\n", statistics.cameraType);

    if ((result = IQX_FG_StopGrabbing(hDev)) != IQX_OK)
        return failed("IQX_FG_StopGrabbing", result);
    if ((result = IQX_FG_CloseDevice(hDev)) != IQX_OK)
        return failed("IQX_FG_CloseDevice", result);
    if ((result = IQX_FG_CloseInterface(hIFDev)) != IQX_OK)
        return failed("IQX_FG_CloseInterface", result);
    puts("closed");
    return calledSoFar() == FRAMES ? 0 : 1;
}
