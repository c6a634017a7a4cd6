/* The controls of the simulated GenTL producer. A test opens the producer file itself and finds these by name; they are
 * not part of the GenTL interface. Every control may be called at any time, from any thread. */
#ifndef QXSIM_SIM_PRODUCER_H
#define QXSIM_SIM_PRODUCER_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* How a device offers its description file. */
enum SimDescriptionForm {
    SimDescriptionPlainWithNul = 0, /* the URL's size counts a trailing NUL */
    SimDescriptionPlain = 1,        /* the URL's size is the text's, without a NUL */
    SimDescriptionZipped = 2,
    SimDescriptionLongUrl = 3, /* plain with NUL, in a URL that needs a buffer of more than 576 bytes */
};

/* What the next frame of a stream looks like; each shape serves one frame, in the order given. */
enum SimFrameShape {
    SimFrameNormal = 0,
    SimFrameShort = 1,              /* SIZE_FILLED 1000 bytes below width x height x depth */
    SimFrameOversized = 2,          /* SIZE_FILLED 0, and a height that makes it larger than the buffer */
    SimFrameIncomplete = 3,         /* BUFFER_INFO_IS_INCOMPLETE set */
    SimFrameChunk = 4,              /* payload type chunk data: image followed by one chunk */
    SimFrameFilledZero = 5,         /* SIZE_FILLED 0, width x height x depth fits the buffer */
    SimFrameGeometryZero = 6,       /* width, height and pixel format 0 */
    SimFrameFilledBeyondBuffer = 7, /* SIZE_FILLED larger than the buffer */
    SimFrameNoGeometry = 8,         /* SIZE_FILLED, width, height and pixel format all 0 */
    SimFrameOverfilled = 9,         /* SIZE_FILLED the whole buffer, and HEIGHT halved */
};

/* Forgets every interface, device, failure and counter, and sets up the standard layout:
 *   "SimIF_GEV" (GEV) with devices "SN-GEV-0" (plain with NUL) and "SN-GEV-1" (zipped),
 *   "SimIF_U3V" (U3V) with "SN-U3V-0" (plain without NUL),
 *   "SimIF_CXP_Euresys" (CXP) with "SN-CXP-0", "SimIF_CXP_Matrox" (CXP) with "SN-CXP-1",
 *   "SimIF_CXP" (CXP) with "SN-CXP-2", "SimIF_CL" (CL) with "SN-CL-0", and "SimIF_Custom" (Custom) with "SN-X-0".
 * Frames are numbered from 1 again. Handles that the library still holds become stale. */
void SimProducer_reset(void);
/* Gives every interface and device the registers, and the counts of link errors, that it was made with, and forgets
 * failures, counters, frame shapes and modes as the reset does, but leaves every handle as it is: for a consumer that
 * opens the producer once for its process, as the library does the CoaXPress SDK. */
void SimProducer_restoreDevices(void);
/* Removes all interfaces, for a test that builds its own layout. */
void SimProducer_clearLayout(void);
/* Returns the interface's index. */
int SimProducer_addInterface(const char* id, const char* tlType);
/* Returns the device's index within its interface. Width 64, height 48, Mono8. */
int SimProducer_addDevice(int interfaceIndex, const char* serialNumber, int descriptionForm);
/* The vendor that GCGetInfo reports for TL_INFO_VENDOR. */
void SimProducer_setVendor(const char* vendor);

/* The `nth` call from now of the entry point `function` (1 for the next one) returns `error`; 0 makes every call
 * from now fail until SimProducer_clearFailures. Port reads and writes can be limited to device ports with the
 * function name "GCReadPort:Device" or "GCWritePort:Device", and buffer information to one command with
 * "DSGetBufferInfo:<command number>". */
void SimProducer_failAt(const char* function, int nth, int32_t error);
void SimProducer_clearFailures(void);
/* Failures set with a count (SimProducer_failAt with `nth` above 0) that no call has met yet. */
int SimProducer_pendingFailures(void);

/* The next call of the entry point `function` waits at its entry, before it looks at its handle, until
 * SimProducer_releaseHeldCall (or a reset, or SimProducer_restoreDevices). SimProducer_waitForHeldCall waits up to
 * `milliseconds` for such a call to arrive and gives 1 when one is held. */
void SimProducer_holdNextCall(const char* function);
int SimProducer_waitForHeldCall(uint32_t milliseconds);
void SimProducer_releaseHeldCall(void);

/* Every entry point appends one line to this file: its name, its arguments and its result. NULL stops it. */
void SimProducer_setJournal(const char* path);

/* Handles that are open now, of one kind: "TL", "IF", "DEV", "DS", "BUFFER", "EVENT". */
int SimProducer_openCount(const char* kind);
/* Calls that were made with a handle that was closed or never given out. */
int SimProducer_staleHandleCount(void);
/* Closes of the library, the system or an interface that were asked while one of its children was open: the standard
 * closes the children with it (the library) or the producer refuses (the others). */
int SimProducer_orphaningCloseCount(void);
/* Calls of GCInitLib, and of the entry point named, since the last reset. */
int SimProducer_callCount(const char* function);

/* Queues shapes for the next frames of every stream. */
void SimProducer_shapeNextFrame(int shape);
/* Nonzero: every frame from then on leaves SIZE_FILLED, WIDTH, HEIGHT and PIXELFORMAT 0 in its buffer information, as
 * loose producers do; 0 ends it, and so does SimProducer_reset. */
void SimProducer_setLoose(int loose);
/* Microseconds between two frames; 0 sends as fast as buffers come back. */
void SimProducer_setFrameInterval(uint32_t microseconds);
/* Frames filled since the last reset. */
uint64_t SimProducer_framesDelivered(void);
/* Whether the address is the start of a buffer that a stream has announced now. */
int SimProducer_isBufferBase(const void* address);
/* The value of the byte at (x, y) of the frame with that id, Mono8. */
uint8_t SimProducer_pixel(uint64_t frameId, uint32_t x, uint32_t y);

/* The description file of the device, as the port serves it: the bytes and their number. */
const void* SimProducer_descriptionOf(int interfaceIndex, int deviceIndex, size_t* size);

/* The last value written to a register of the stream port ("LineWidth" and the others of its description) or of the
 * device ("Width", "DeviceUserID" as a number of writes). */
uint32_t SimProducer_streamRegister(int interfaceIndex, const char* name);

/* Feeds the producer's own acquisition loop: starts a stream on the first device of the first interface, takes
 * `frames` frames with EventGetData and requeues each, and returns the frames per second that it reached. */
double SimProducer_ownLoopRate(uint32_t frames);

#ifdef __cplusplus
}
#endif

#endif
