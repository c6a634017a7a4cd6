/* Opens the first camera, grabs a hundred frames, and prints how the stream did.
 *
 * usage: grab [PICTURE.png]    also saves the last frame
 */

#include <qxsdk/iqx.h>

#include <stdio.h>
#include <stdlib.h>

enum { FRAME_COUNT = 100, FRAME_TIMEOUT_MS = 5000, PNG_COMPRESSION = 3 };

static bool succeeded(int result, const char* step)
{
    if (result != IQX_OK)
        fprintf(stderr, "Cannot %s: error %d (see qxsdk/iqx_types.h)\n", step, result);
    return result == IQX_OK;
}

static void printDevice(const IQX_DeviceInfo* device)
{
    printf("Camera:     %s %s, serial number %s\n", device->vendorName, device->modelName, device->serialNumber);
    if (device->cameraType == IQX_CAMERA_GIGE)
        printf("Address:    %s on %s\n", device->cameraInfo.gigeCameraInfo.ipAddress, device->interfaceName);
}

static void printStatistics(IQX_HANDLE camera)
{
    IQX_StreamStatisticsInfo statistics;
    if (IQX_GetStatisticsInfo(camera, &statistics) != IQX_OK || statistics.cameraType != IQX_CAMERA_GIGE)
        return;
    const IQX_GigEStreamStatisticsInfo* stream = &statistics.gigeStatisticsInfo;
    printf("Rate:       %.1f frames/s, %.0f Mbit/s\n", stream->fps, stream->bandwidth);
    printf("Frames:     %u received, %u incomplete, %u missing\n", stream->imageReceived, stream->lostPacketBlock,
           stream->missingBlockID);
    printf("Packets:    %u resent, %u lost\n", stream->resendPacket, stream->lostPacket);
}

static bool savePicture(IQX_HANDLE camera, const IQX_Frame* frame, const char* path)
{
    IQX_SaveImageToFileParam picture = {
        .nWidth = frame->frameInfo.imageWidth,
        .nHeight = frame->frameInfo.imageHeight,
        .ePixelFormat = frame->frameInfo.imagePixelFormat,
        .pSrcData = frame->pData,
        .nSrcDataLen = frame->frameInfo.imageSize,
        .eImageType = IQX_IMAGE_PNG,
        .pImagePath = path,
        .nQuality = PNG_COMPRESSION,
        .eBayerDemosaic = IQX_DEMOSAIC_EDGE_DIRECTED,
    };
    if (!succeeded(IQX_SaveImageToFile(camera, &picture), "save the picture"))
        return false;
    printf("Picture:    %s\n", path);
    return true;
}

static bool grab(IQX_HANDLE camera, const char* picturePath)
{
    /* Features go by their GenICam names. This has the camera run freely, rather than wait for triggers. */
    if (IQX_FeatureIsWriteable(camera, "TriggerMode") &&
        !succeeded(IQX_SetEnumFeatureSymbol(camera, "TriggerMode", "Off"), "switch the trigger off"))
        return false;
    if (!succeeded(IQX_StartGrabbing(camera), "start grabbing"))
        return false;

    bool ok = true;
    for (int i = 1; i <= FRAME_COUNT; ++i) {
        IQX_Frame frame;
        if (!succeeded(IQX_GetFrame(camera, &frame, FRAME_TIMEOUT_MS), "get a frame"))
            return false;

        /* The pixels are at frame.pData, until the frame is released. */
        if (i == FRAME_COUNT) {
            printf("Image:      %u x %u, pixel format 0x%08X\n", frame.frameInfo.imageWidth,
                   frame.frameInfo.imageHeight, frame.frameInfo.imagePixelFormat);
            printStatistics(camera);
            ok = !picturePath || savePicture(camera, &frame, picturePath);
        }
        IQX_ReleaseFrame(camera, &frame);
    }
    return succeeded(IQX_StopGrabbing(camera), "stop grabbing") && ok;
}

int main(int argc, char** argv)
{
    IQX_DeviceList devices;
    if (!succeeded(IQX_EnumDevices(&devices, IQX_INTERFACE_ALL), "look for cameras"))
        return EXIT_FAILURE;
    if (devices.count == 0) {
        fprintf(stderr, "No camera found.\n");
        return EXIT_FAILURE;
    }
    printDevice(&devices.pDevInfo[0]);

    IQX_HANDLE camera;
    if (!succeeded(IQX_CreateHandle(&camera, IQX_BY_CAMERA_KEY, devices.pDevInfo[0].cameraKey), "create a handle"))
        return EXIT_FAILURE;
    const bool grabbed = succeeded(IQX_Open(camera), "open the camera") && grab(camera, argc > 1 ? argv[1] : NULL);
    IQX_DestroyHandle(camera); /* closes the camera */
    return grabbed ? EXIT_SUCCESS : EXIT_FAILURE;
}
