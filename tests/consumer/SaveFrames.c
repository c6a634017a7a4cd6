/* Saves three frames of the first camera by polling and three by callback, as polled/<block id> and called/<block id>.
 */
#define _POSIX_C_SOURCE 200809L

#include <qxsdk/iqx.h>

#include <inttypes.h>
#include <semaphore.h>
#include <stdio.h>

enum { FRAMES_EACH_WAY = 3 };

/* The folder must already exist, as fopen creates none. */
static void save(const char* folder, const IQX_Frame* frame)
{
    char path[64];
    snprintf(path, sizeof path, "%s/%" PRIu64, folder, frame->frameInfo.blockID);
    FILE* file = fopen(path, "wb");
    if (file) {
        fwrite(frame->pData, 1, frame->frameInfo.imageSize, file);
        fclose(file);
    }
}

/* The count outlives each call, so the semaphore is posted once, when it goes from 2 to 3; later
   frames return without touching it. */
static void onFrame(IQX_Frame* frame, void* done)
{
    static int count;
    if (count == FRAMES_EACH_WAY)
        return;
    save("called", frame);
    if (++count == FRAMES_EACH_WAY)
        sem_post(done);
}

int main(void)
{
    const uint32_t first = 0;
    IQX_DeviceList list;
    IQX_HANDLE handle;
    /* The calls run left to right and stop at the first nonzero result, so no later step uses a
       handle that an earlier one failed to set up. */
    if (IQX_EnumDevices(&list, IQX_INTERFACE_ALL) || IQX_CreateHandle(&handle, IQX_BY_INDEX, &first) ||
        IQX_Open(handle) || IQX_StartGrabbing(handle))
        return 1;

    for (int i = 0; i < FRAMES_EACH_WAY; ++i) {
        IQX_Frame frame;
        if (IQX_GetFrame(handle, &frame, 20000))
            return 2;
        /* Saved before the release, while the frame's data is still held. */
        save("polled", &frame);
        IQX_ReleaseFrame(handle, &frame);
    }

    sem_t done;
    if (sem_init(&done, 0, 0) || IQX_AttachGrabbing(handle, onFrame, &done) || sem_wait(&done))
        return 3;
    return IQX_Close(handle) || IQX_DestroyHandle(handle) ? 4 : 0;
}
