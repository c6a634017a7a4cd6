/* Goes the frame-grabber interface's whole road: lists the cards of a kind and the cameras behind them, opens the first
 * camera's card, then the camera, and saves three frames fetched by call in the folder "polled" and three handed to a
 * procedure in "called", each named by its block id. Then it prints the statistics' kind and closes.
 *
 *     consumer MASK [TRIGGER]
 *
 * With TRIGGER, the name of a command feature of the card, each frame is asked for with that command. */

#define _POSIX_C_SOURCE 200809L

#include "qxsdk/iqx_fg.h"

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

static void pause10ms(void)
{
    struct timespec wait = {0, 10 * 1000 * 1000};
    nanosleep(&wait, NULL);
}

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const uint32_t mask = (uint32_t)strtoul(argv[1], NULL, 0);
    const char* trigger = argc > 2 ? argv[2] : NULL;

    IQX_FG_InterfaceList cards;
    IQX_FG_DeviceList cameras;
    int result = IQX_FG_EnumInterface(mask, &cards);
    if (result != IQX_OK || cards.interfaceNum == 0)
        return failed("IQX_FG_EnumInterface", result);
    result = IQX_FG_EnumDevices(mask, &cameras);
    if (result != IQX_OK || cameras.deviceNum == 0)
        return failed("IQX_FG_EnumDevices", result);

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
        pause10ms();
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
