/* Opens the first camera, grabs a hundred frames, and prints how the stream did.
 *
 * usage: grab [PICTURE.png | PICTURE.jpg | PICTURE.jpeg]
 *        also saves the last frame, in the format that its name ends in (.PNG and .JPG too)
 */
#define _POSIX_C_SOURCE 200809L

#include <qxsdk/iqx.h>

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

enum { FRAME_COUNT = 100, FRAME_TIMEOUT_MS = 5000, PNG_COMPRESSION = 3, JPEG_QUALITY = 90, USAGE_ERROR = 2 };

static const char USAGE[] = "usage: grab [PICTURE.png | PICTURE.jpg | PICTURE.jpeg]\n"
                            "Grabs a hundred frames from the first camera; saves the last one as PICTURE.\n";

/* Each call writes the reason for its failure to the log. */
#define LOG_FILE "~/.local/state/qxsdk/qxsdk.log, unless XDG_STATE_HOME or SDKLOG_default.properties moves it"

typedef struct Picture {
    const char* path; /* NULL: no picture */
    IQX_EImageType type;
    uint32_t quality;
} Picture;

static bool succeeded(int result, const char* step)
{
    if (result != IQX_OK)
        fprintf(stderr, "Cannot %s: error %d (see qxsdk/iqx_types.h); the log says why: %s\n", step, result, LOG_FILE);
    return result == IQX_OK;
}

/* The format of the picture is the one that its name ends in. */
static bool choosePicture(const char* path, Picture* picture)
{
    const char* ending = strrchr(path, '.');
    if (ending != NULL && strcasecmp(ending, ".png") == 0)
        *picture = (Picture){path, IQX_IMAGE_PNG, PNG_COMPRESSION};
    else if (ending != NULL && (strcasecmp(ending, ".jpg") == 0 || strcasecmp(ending, ".jpeg") == 0))
        *picture = (Picture){path, IQX_IMAGE_JPEG, JPEG_QUALITY};
    else {
        fprintf(stderr, "grab: %s: a picture's name ends in .png, .jpg or .jpeg\n", path);
        return false;
    }
    return true;
}

/* The picture that the arguments name, if any; false, with what was wrong, when they do not fit the usage. */
static bool readArguments(int argc, char** argv, Picture* picture)
{
    if (argc > 2) {
        fprintf(stderr, "grab: one picture at most\n");
        return false;
    }
    if (argc == 2 && argv[1][0] == '-') {
        fprintf(stderr, "grab: there is no option %s\n", argv[1]);
        return false;
    }
    return argc < 2 || choosePicture(argv[1], picture);
}

/* Tells before the grab whether the picture can be written, and why not. It changes nothing that is there, and removes
 * only the file that it made to find out. */
static bool canWrite(const char* path)
{
    int file = open(path, O_WRONLY | O_CREAT | O_EXCL, 0666);
    const bool made = file >= 0;
    if (!made && errno == EEXIST)
        file = open(path, O_WRONLY);
    if (file < 0) {
        fprintf(stderr, "Cannot write the picture %s: %s\n", path, strerror(errno));
        return false;
    }
    close(file);
    if (made)
        unlink(path);
    return true;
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

static bool savePicture(IQX_HANDLE camera, const IQX_Frame* frame, const Picture* picture)
{
    IQX_SaveImageToFileParam file = {
        .nWidth = frame->frameInfo.imageWidth,
        .nHeight = frame->frameInfo.imageHeight,
        .ePixelFormat = frame->frameInfo.imagePixelFormat,
        .pSrcData = frame->pData,
        .nSrcDataLen = frame->frameInfo.imageSize,
        .eImageType = picture->type,
        .pImagePath = picture->path,
        .nQuality = picture->quality,
        .eBayerDemosaic = IQX_DEMOSAIC_EDGE_DIRECTED,
    };
    if (!succeeded(IQX_SaveImageToFile(camera, &file), "save the picture"))
        return false;
    printf("Picture:    %s\n", picture->path);
    return true;
}

static bool grab(IQX_HANDLE camera, const Picture* picture)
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
            ok = picture->path == NULL || savePicture(camera, &frame, picture);
        }
        IQX_ReleaseFrame(camera, &frame);
    }
    return succeeded(IQX_StopGrabbing(camera), "stop grabbing") && ok;
}

int main(int argc, char** argv)
{
    if (argc == 2 && strcmp(argv[1], "--help") == 0) {
        fputs(USAGE, stdout);
        return EXIT_SUCCESS;
    }
    Picture picture = {.path = NULL};
    if (!readArguments(argc, argv, &picture)) {
        fputs(USAGE, stderr);
        return USAGE_ERROR;
    }
    if (picture.path != NULL && !canWrite(picture.path))
        return EXIT_FAILURE;

    IQX_DeviceList devices;
    if (!succeeded(IQX_EnumDevices(&devices, IQX_INTERFACE_ALL), "look for cameras"))
        return EXIT_FAILURE;
    if (devices.count == 0) {
        fprintf(stderr, "No camera found. The log is ~/.local/state/qxsdk/qxsdk.log, unless XDG_STATE_HOME or "
                        "SDKLOG_default.properties moves it.\nA GigE Vision camera that is not found may be behind a "
                        "firewall or rp_filter: see docs/gige-network.md.\n");
        return EXIT_FAILURE;
    }
    printDevice(&devices.pDevInfo[0]);

    IQX_HANDLE camera;
    if (!succeeded(IQX_CreateHandle(&camera, IQX_BY_CAMERA_KEY, devices.pDevInfo[0].cameraKey), "create a handle"))
        return EXIT_FAILURE;
    const bool grabbed = succeeded(IQX_Open(camera), "open the camera") && grab(camera, &picture);
    IQX_DestroyHandle(camera); /* closes the camera */
    return grabbed ? EXIT_SUCCESS : EXIT_FAILURE;
}
