/* Through the function tables: opens the first camera, sets its Width to 644, saves three frames by polling and three
 * by an attached procedure, as polled/<block id> and called/<block id>, prints the frames that the statistics counted,
 * and saves and loads the configuration.
 */
#define _POSIX_C_SOURCE 200809L

#include <qxsdk/genicam_tables.h>

#include <inttypes.h>
#include <semaphore.h>
#include <stdio.h>

enum { FRAMES_EACH_WAY = 3 };

static void save(const char* folder, GENICAM_Frame* frame)
{
    char path[64];
    snprintf(path, sizeof path, "%s/%" PRIu64, folder, frame->getBlockId(frame));
    FILE* file = fopen(path, "wb");
    if (file) {
        fwrite(frame->getImage(frame), 1, frame->getImageSize(frame), file);
        fclose(file);
    }
}

static void onFrame(GENICAM_Frame* frame, void* done)
{
    static int count;
    if (count < FRAMES_EACH_WAY) {
        save("called", frame);
        if (++count == FRAMES_EACH_WAY)
            sem_post(done);
    }
    frame->release(frame);
}

static int setWidth(GENICAM_Camera* camera, int64_t width)
{
    GENICAM_ImageFormatControlInfo info = {.pCamera = camera};
    GENICAM_ImageFormatControl* control;
    if (GENICAM_createImageFormatControl(&info, &control))
        return -1;
    GENICAM_IntNode node = control->width(control);
    const int result = node.setValue(&node, width);
    node.release(&node);
    control->release(control);
    return result;
}

static int grab(GENICAM_StreamSource* stream)
{
    for (int i = 0; i < FRAMES_EACH_WAY; ++i) {
        GENICAM_Frame* frame;
        if (stream->getFrame(stream, &frame, 20000))
            return -1;
        save("polled", frame);
        frame->release(frame);
    }

    sem_t done;
    if (sem_init(&done, 0, 0) || stream->attachGrabbingEx(stream, onFrame, &done) || sem_wait(&done))
        return -1;
    if (stream->detachGrabbingEx(stream, onFrame, &done))
        return -1;

    GENICAM_StreamStatisticsInfo* statistics;
    if (stream->getStatisticsInfo(stream, &statistics))
        return -1;
    printf("%" PRIu32 " frames\n", statistics->statistics.gige.imageReceived);
    return stream->stopGrabbing(stream);
}

int main(void)
{
    GENICAM_System* system;
    GENICAM_Camera* cameras;
    uint32_t count;
    if (GENICAM_getSystemInstance(&system) || system->discovery(system, &cameras, &count, GENICAM_INTERFACE_ALL) ||
        count == 0)
        return 1;
    GENICAM_Camera* camera = &cameras[0];
    if (camera->connect(camera, GENICAM_ACCESS_CONTROL) || setWidth(camera, 644))
        return 2;

    GENICAM_StreamSourceInfo info = {.pCamera = camera, .channelID = 0};
    GENICAM_StreamSource* stream;
    if (GENICAM_createStreamSource(&info, &stream))
        return 3;
    const int grabbed = stream->startGrabbing(stream, 0, GENICAM_GRAB_SEQUENTIAL) || grab(stream);
    stream->release(stream);
    if (grabbed)
        return 4;

    GENICAM_TextRow failed[8];
    uint32_t failedCount = 8;
    if (camera->saveDeviceCfg(camera, "saved.xml") || camera->loadDeviceCfg(camera, "saved.xml", failed, &failedCount))
        return 5;
    return camera->disConnect(camera) ? 6 : 0;
}
