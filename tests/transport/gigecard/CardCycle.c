/* A program of C99 that drives one stream of the card through its driver's functions alone. */
#include "qxsdk/driver/pcie_gige.h"

#include <string.h>

int cardCycle(uint32_t cameraAddress, void (*sendBlock)(void* context), void* context);

/* 0 when every step has succeeded, else the number of the step that failed. */
int cardCycle(uint32_t cameraAddress, void (*sendBlock)(void* context), void* context)
{
    uint32_t count = 0;
    uint32_t size = sizeof(((SGigECardOpenParam*)0)->devicePath);
    SGigECardOpenParam param;
    SGigECardStreamConfig config = {4000, 2, 1500};
    PCIE_GIGE_HANDLE handle = 0;
    uint64_t buffer = 0;
    int failed = 0;

    memset(&param, 0, sizeof param);
    param.openKind = PCIE_GIGE_OPEN_CAMERA;
    param.cameraAddress = cameraAddress;
    param.cameraPort = 3956;
    if (PCIE_GIGE_getNumDevices(&count) != PCIE_GIGE_OK || count != 1)
        return 1;
    if (PCIE_GIGE_getDeviceID(0, param.devicePath, &size) != PCIE_GIGE_OK)
        return 2;
    if (PCIE_GIGE_openDevice(&param, &handle) != PCIE_GIGE_OK)
        return 3;
    if (PCIE_GIGE_startStream(handle, &config, 0) != PCIE_GIGE_OK)
        failed = 4;
    if (!failed) {
        sendBlock(context);
        if (PCIE_GIGE_getBuffer(handle, &buffer, 2000) != PCIE_GIGE_OK || buffer == 0)
            failed = 5;
    }
    if (!failed && PCIE_GIGE_queueBuffer(handle, buffer) != PCIE_GIGE_OK)
        failed = 6;
    if (!failed && PCIE_GIGE_stopStream(handle) != PCIE_GIGE_OK)
        failed = 7;
    if (PCIE_GIGE_closeDevice(handle) != PCIE_GIGE_OK && !failed)
        failed = 8;
    return failed;
}
