/* A GenTL producer that serves simulated cameras: interfaces of several transport kinds, devices with description
 * files in every form, ports, events and streams that fill buffers with a picture that a test can check. It journals
 * every call, can fail any call on request, and counts its open handles and the calls made with stale ones.
 *
 * Its GenTL declarations are its own, written from the standard; it shares no code with the library. */
#define _GNU_SOURCE
#include "SimProducer.h"

#include "GenTLFiles.h"

#include <errno.h>
#include <pthread.h>
#include <sched.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

/* Gives a function default visibility, so that it is still exported when the library is compiled
   with hidden symbols. The helpers are static and stay inside. */
#define EXPORT __attribute__((visibility("default")))

typedef int32_t GC_ERROR;
typedef void* HANDLE_T;

/* A consumer compares these numbers with the standard's, so changing one would turn a simulated
   failure into one of another kind. */
enum {
    GC_ERR_SUCCESS = 0,
    GC_ERR_ERROR = -1001,
    GC_ERR_NOT_INITIALIZED = -1002,
    GC_ERR_NOT_IMPLEMENTED = -1003,
    GC_ERR_RESOURCE_IN_USE = -1004,
    GC_ERR_INVALID_HANDLE = -1006,
    GC_ERR_INVALID_ID = -1007,
    GC_ERR_NO_DATA = -1008,
    GC_ERR_INVALID_PARAMETER = -1009,
    GC_ERR_IO = -1010,
    GC_ERR_TIMEOUT = -1011,
    GC_ERR_ABORT = -1012,
    GC_ERR_INVALID_BUFFER = -1013,
    GC_ERR_NOT_AVAILABLE = -1014,
    GC_ERR_INVALID_ADDRESS = -1015,
    GC_ERR_BUFFER_TOO_SMALL = -1016,
    GC_ERR_INVALID_INDEX = -1017,
    GC_ERR_OUT_OF_MEMORY = -1021,
};

/* Tags that tell a consumer how to read the bytes it was given. copyString and copyValue write
   them, and the tag has to agree with the number of bytes copied. */
enum {
    INFO_STRING = 1,
    INFO_INT32 = 5,
    INFO_UINT32 = 6,
    INFO_UINT64 = 8,
    INFO_PTR = 10,
    INFO_BOOL8 = 11,
    INFO_SIZET = 12
};

/* The whole layout is static storage of this size, and handles are addresses inside it. A handle
   that has been closed therefore still points at readable memory, where its cleared flag shows
   that it is stale. */
#define MAX_INTERFACES 12
#define MAX_DEVICES 6
#define MAX_BUFFERS 256
#define MAX_FAILURES 32
#define MAX_SHAPES 64
/* Registers take up 0 to 0x3FF of a port and the description file starts at 0x10000, so the two
   cannot meet. The log addresses lie above the start of the description, which is why accessPort
   looks for them first. */
#define REGISTER_SPACE 0x400
#define DESCRIPTION_ADDRESS 0x10000u
#define LOG_CONTROL_ADDRESS 0xD4000900u
#define LOG_WINDOW_ADDRESS 0xD4000500u
#define LOG_WINDOW_SIZE 500u

enum Kind { KindTL = 1, KindIF, KindDEV, KindPORT, KindDS, KindBUFFER, KindEVENT };

/* The part of a record whose address serves as a handle. `live` says whether that handle is open:
   closing clears it, and the look-ups then refuse the address although the record is still there. */
typedef struct Object {
    int kind;
    int live;
} Object;

/* What lies behind a port: its registers, the bytes of its description file, and the URL that
   tells where in the port those bytes are read. describe() allocates the description, and
   releaseLayout frees it. */
typedef struct Module {
    uint8_t registers[REGISTER_SPACE];
    unsigned char* description;
    size_t descriptionSize;
    char url[1024];
} Module;

/* One slot for an announced buffer, free for announce() while it is not live. What is told about a
   frame may disagree with the memory, depending on the frame's shape; `painted` keeps apart how
   many bytes are really written, which stays within `size`. */
typedef struct Buffer {
    Object object;
    struct Stream* stream;
    uint8_t* base;
    size_t size;
    int ownsMemory;
    void* userPointer;
    /* 0 means in no queue, when the buffer may be queued or revoked. 3 marks a buffer that the
       acquisition thread is filling. */
    int queued; /* 1 in the input queue, 2 in the output queue */
    uint64_t frameId;
    uint64_t timestampNs;
    size_t sizeFilled;
    size_t width, height;
    uint64_t pixelFormat;
    size_t payloadType;
    int incomplete;
    size_t rowBytes;
    size_t painted;
} Buffer;

/* The new-buffer event of a stream, whose ring is also the stream's output queue: `count` buffers
   from `head` on, oldest first. `kills` counts the aborts still owed, and one call of EventGetData
   uses up one of them. */
typedef struct Event {
    Object object;
    struct Stream* stream;
    Buffer* ring[MAX_BUFFERS];
    int head, count;
    int kills;
    pthread_cond_t changed;
} Event;

/* Buffers go round from `input` through the acquisition thread into the ring of `newBuffer`, and
   back by DSQueueBuffer. Both rings have a place for each buffer slot, and `queued` keeps a buffer
   from entering twice, so neither ring can overflow. */
typedef struct Stream {
    Object object;
    Object simHandle; /* the CoaXPress SDK's own handle of the stream */
    struct Device* device;
    Module module;
    Buffer buffers[MAX_BUFFERS];
    Buffer* input[MAX_BUFFERS];
    int inputHead, inputCount;
    Event newBuffer;
    int acquiring;
    int stopRequested;
    /* Frames still to deliver. UINT64_MAX stands for no limit and is not counted down. */
    uint64_t toAcquire;
    pthread_t thread;
    int threadRunning; /* from the start until the thread is joined */
    int joining;       /* a stop is joining the thread, with g_lock let go */
    pthread_cond_t wake;
} Stream;

#ifdef QXSIM_COAXPRESS
/* One of the SDK's link events of a device: each raised event waits until it is read. */
typedef struct LinkEvent {
    Object object;
    int type;
    int pending[16];
    int head, count;
    int kills;
    pthread_cond_t changed;
} LinkEvent;
#endif

/* A camera with its device handle, its remote port and its one stream in a single record. `object`
   and `port` are two handles: the port opens with DevGetPort, and closing the device closes both. */
typedef struct Device {
    Object object;
    Object port;
    struct Interface* parent;
    char id[128];
    char serial[32];
    int form;
    Module module;
    Stream stream;
    /* Writing the log control register sets both. A read of the log window uses up one piece while
       the log is on. */
    int logOn;
    int logPieces;
#ifdef QXSIM_COAXPRESS
    LinkEvent links[3]; /* online, offline, link up */
    int64_t lineWidth, image1StreamId, image2StreamId;
    char tapGeometry[32], stripes[32];
    unsigned char* zipped;
    size_t zippedSize;
#endif
} Device;

/* An interface and its devices. `listed` is the number of devices that the last IFUpdateDeviceList
   showed; look-ups by index or id go no further, so a device added later stays hidden until the
   list is updated again. */
typedef struct Interface {
    Object object;
    char id[96];
    char tlType[16];
    Module module;
    Device devices[MAX_DEVICES];
    int deviceCount;
    int listed;
#ifdef QXSIM_COAXPRESS
    int64_t deviceSelector;
    uint32_t crcErrors[4];
    unsigned char* zipped;
    size_t zippedSize;
#endif
} Interface;

/* One failure asked for by a test, matched by name. `remaining` counts matching calls down: with
   3, two calls pass, the third fails and the record goes. */
typedef struct Failure {
    char function[48];
    int remaining; /* 0: every call */
    GC_ERROR error;
} Failure;

/* Held briefly by the acquisition thread and by a consumer's calls, each several times a buffer: a thread that finds
 * it taken spins a moment before it sleeps, rather than paying two system calls and a thread switch for a wait
 * shorter than those. */
static pthread_mutex_t g_lock = PTHREAD_ADAPTIVE_MUTEX_INITIALIZER_NP;
/* Guards what DSGetBufferInfo reads without g_lock: the live flags of streams and buffers and each buffer's record, and
 * the two below. Whoever writes those holds both, g_lock first. Every hold is short, so a thread that finds it taken
 * spins: a buffer question then costs one atomic exchange rather than a mutex's two. */
static int g_bufferLock;
static int g_bufferInfoLocked; /* a failure was injected: buffer questions take g_lock, where failures are counted */
static int g_bufferInfoCalls;  /* answered without g_lock, so not in g_calls */
static Object g_tl;
static int g_initialised;
static char g_vendor[64] = "QXSDK Simulation";
static Interface g_interfaces[MAX_INTERFACES];
static int g_interfaceCount;
static int g_interfacesListed;
static Failure g_failures[MAX_FAILURES];
static int g_failureCount;
static FILE* g_journal;
static int g_stale;
static int g_orphaningCloses; /* closes of a module asked while one of its children was open */
static int g_initCalls;
static struct {
    char name[48];
    int count;
} g_calls[64];
static int g_callNames;
/* A ring of frame shapes, of which each new frame takes one. Once it is empty, frames are normal. */
static int g_shapes[MAX_SHAPES];
static int g_shapeHead, g_shapeCount;
static int g_loose;
static uint32_t g_intervalUs;
static uint64_t g_framesDelivered;
static uint64_t g_nextFrameId = 1;
static int g_layoutReady;
/* Threads inside EventGetData's wait; a layout is released only once none is, as their conditions go with it. */
static int g_eventWaiters;
static pthread_cond_t g_waitersLeft = PTHREAD_COND_INITIALIZER;
/* Signalled when a stop has joined its stream's acquisition thread. */
static pthread_cond_t g_joined = PTHREAD_COND_INITIALIZER;
/* The entry point whose next call is held, and whether one is held now. */
static char g_holdFunction[48];
static int g_holding;
static pthread_cond_t g_holdChanged = PTHREAD_COND_INITIALIZER;

static void lockBuffers(void)
{
    /* The exchange takes the lock when it finds 0. While the lock is held, the inner loop only
       reads, which leaves the cache line shared, and yields, so that a holder that has lost its
       processor can run on and let go. */
    while (__atomic_exchange_n(&g_bufferLock, 1, __ATOMIC_ACQUIRE)) {
        while (__atomic_load_n(&g_bufferLock, __ATOMIC_RELAXED))
            sched_yield();
    }
}

static void unlockBuffers(void)
{
    /* The release pairs with the acquire in lockBuffers: whoever takes the lock next sees what was
       written under it. */
    __atomic_store_n(&g_bufferLock, 0, __ATOMIC_RELEASE);
}

/* ---------------------------------------------------------------- journal, failures, counters (under g_lock) */

static void journal(const char* format, ...)
{
    if (!g_journal)
        return;
    va_list args;
    va_start(args, format);
    vfprintf(g_journal, format, args);
    va_end(args);
    fputc('\n', g_journal);
    /* Flushed line by line, so that the calls before a crash can still be read, and a test can
       read the file while the library stays loaded. */
    fflush(g_journal);
}

/* Counts a call; `slot` remembers where the function's counter is, as names are never forgotten. */
static void countCall(const char* function, int* slot)
{
    /* The search by name runs until the function has a slot; later calls go straight to the
       counter. Each entry point keeps its slot in a static variable that starts at -1. */
    if (*slot < 0) {
        for (int i = 0; i < g_callNames && *slot < 0; ++i) {
            if (strcmp(g_calls[i].name, function) == 0)
                *slot = i;
        }
        /* A name that finds the table full leaves the slot at -1, and its calls go uncounted. */
        if (*slot < 0 && g_callNames < (int)(sizeof g_calls / sizeof g_calls[0])) {
            snprintf(g_calls[g_callNames].name, sizeof g_calls[0].name, "%s", function);
            *slot = g_callNames++;
        }
    }
    if (*slot >= 0)
        ++g_calls[*slot].count;
}

static GC_ERROR failureOf(const char* function)
{
    /* Matching records are counted down one after another until one of them fires. With a single
       record of 2 for "TLOpen", the first call makes it 1 and passes, and the second makes it 0
       and fails. */
    for (int i = 0; i < g_failureCount; ++i) {
        Failure* failure = &g_failures[i];
        if (strcmp(failure->function, function) != 0)
            continue;
        GC_ERROR error = failure->error;
        if (failure->remaining == 0)
            return error;
        if (--failure->remaining == 0) {
            /* The last record moves into the freed place, so removal is cheap but the records do
               not keep their order. */
            g_failures[i] = g_failures[--g_failureCount];
            return error;
        }
    }
    return GC_ERR_SUCCESS;
}

/* Holds the call at its entry, before it looks at its handle, until the test lets it go. */
static void holdIfAsked(const char* function)
{
    if (strcmp(g_holdFunction, function) != 0)
        return;
    /* The name is cleared first, so that one call is held and those after it pass. The wait lets
       g_lock go, which leaves the other entry points usable while this one stands still. */
    g_holdFunction[0] = '\0';
    g_holding = 1;
    pthread_cond_broadcast(&g_holdChanged);
    while (g_holding)
        pthread_cond_wait(&g_holdChanged, &g_lock);
}

static GC_ERROR injected(const char* function, int* slot)
{
    /* The order matters to tests: a held call is already counted, and its failure is looked up
       after it was let go, so a failure injected during the hold still strikes it. */
    countCall(function, slot);
    if (g_holdFunction[0])
        holdIfAsked(function);
    return g_failureCount == 0 ? GC_ERR_SUCCESS : failureOf(function);
}

static GC_ERROR stale(const char* function, const void* handle)
{
    /* Called wherever a look-up finds no open object. It counts and journals the handle itself;
       callers that leave through LEAVE add their usual line after it. */
    ++g_stale;
    journal("%s STALE %p -> %d", function, handle, GC_ERR_INVALID_HANDLE);
    return GC_ERR_INVALID_HANDLE;
}

/* ---------------------------------------------------------------- description files */

static uint32_t crc32Of(const unsigned char* data, size_t size)
{
    /* The CRC-32 that zip archives carry, worked out bit by bit. `0u - (crc & 1u)` is all ones
       when the low bit is set and zero otherwise, so the polynomial is mixed in without a branch. */
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

/* Writes the low 16 bits, low byte first whatever the host's order, and moves the cursor on.
   0x1234 becomes the bytes 34 12, the order that zip asks for. */
static void put16(unsigned char** at, uint32_t value)
{
    (*at)[0] = (unsigned char)value;
    (*at)[1] = (unsigned char)(value >> 8);
    *at += 2;
}

static void put32(unsigned char** at, uint32_t value)
{
    /* The low half goes first, which keeps the whole number little-endian. */
    put16(at, value & 0xFFFFu);
    put16(at, value >> 16);
}

/* A zip archive with one stored member. */
static unsigned char* zipOf(const char* memberName, const char* text, size_t* size)
{
    const size_t nameLength = strlen(memberName), textLength = strlen(text);
    const uint32_t crc = crc32Of((const unsigned char*)text, textLength);
    /* 30, 46 and 22 bytes are the fixed parts of zip's local header, directory entry and end
       record. The writes below have to add up to this sum: a 9-character name and a 100-character
       text take 30 + 9 + 100 + 46 + 9 + 22 = 216 bytes. */
    const size_t total = 30 + nameLength + textLength + 46 + nameLength + 22;
    unsigned char* archive = calloc(1, total);
    unsigned char* at = archive;
    put32(&at, 0x04034B50u);
    /* The third field is the method, and 0 means stored, so the packed and the plain size below
       are the same number. */
    put16(&at, 10), put16(&at, 0), put16(&at, 0), put16(&at, 0), put16(&at, 0);
    put32(&at, crc), put32(&at, (uint32_t)textLength), put32(&at, (uint32_t)textLength);
    put16(&at, (uint32_t)nameLength), put16(&at, 0);
    memcpy(at, memberName, nameLength), at += nameLength;
    memcpy(at, text, textLength), at += textLength;
    /* The end record has to tell where the directory starts and how long it is, so the cursor is
       measured before and after the directory's entry. */
    const uint32_t centralOffset = (uint32_t)(at - archive);
    put32(&at, 0x02014B50u);
    put16(&at, 20), put16(&at, 10), put16(&at, 0), put16(&at, 0), put16(&at, 0), put16(&at, 0);
    put32(&at, crc), put32(&at, (uint32_t)textLength), put32(&at, (uint32_t)textLength);
    put16(&at, (uint32_t)nameLength), put16(&at, 0), put16(&at, 0), put16(&at, 0), put16(&at, 0);
    put32(&at, 0), put32(&at, 0);
    memcpy(at, memberName, nameLength), at += nameLength;
    const uint32_t centralSize = (uint32_t)(at - archive) - centralOffset;
    put32(&at, 0x06054B50u);
    put16(&at, 0), put16(&at, 0), put16(&at, 1), put16(&at, 1);
    put32(&at, centralSize), put32(&at, centralOffset), put16(&at, 0);
    *size = total;
    /* The caller owns the archive and frees it. */
    return archive;
}

static void describe(Module* module, const char* fileStem, const char* text, int form)
{
    /* A module can be described again: the old file is let go first. A fresh module is all zeros,
       and free accepts the null pointer. */
    free(module->description);
    const size_t length = strlen(text);
    if (form == SimDescriptionZipped) {
        char member[64];
        snprintf(member, sizeof member, "%s.xml", fileStem);
        module->description = zipOf(member, text, &module->descriptionSize);
        snprintf(module->url, sizeof module->url, "Local:%s.zip;%x;%zx", fileStem, DESCRIPTION_ADDRESS,
                 module->descriptionSize);
        return;
    }
    /* Only the plain form leaves the terminating zero out of the size it tells. The zero is in
       memory all the same, one byte beyond what a port read can reach. */
    const size_t size = form == SimDescriptionPlain ? length : length + 1;
    module->description = malloc(length + 1);
    memcpy(module->description, text, length + 1);
    module->descriptionSize = size;
    if (form == SimDescriptionLongUrl) {
        /* A name that fits a 576-byte buffer, in a URL that does not. */
        char longStem[500], longQuery[200];
        /* The name becomes 499 letters and ".xml", 503 characters. With the address, the size and
           199 letters of query the URL passes 736 characters, which still fits the module's 1024. */
        memset(longStem, 'L', sizeof longStem - 1);
        longStem[sizeof longStem - 1] = '\0';
        memset(longQuery, 'q', sizeof longQuery - 1);
        longQuery[sizeof longQuery - 1] = '\0';
        snprintf(module->url, sizeof module->url, "local:%s.xml;%x;%zx?SchemaVersion=1.1.0&%s", longStem,
                 DESCRIPTION_ADDRESS, size, longQuery);
    } else {
        snprintf(module->url, sizeof module->url, "local:%s.xml;%x;%zx?SchemaVersion=1.1.0", fileStem,
                 DESCRIPTION_ADDRESS, size);
    }
}

static void put32At(uint8_t* registers, uint32_t address, uint32_t value)
{
    /* The number keeps the host's byte order. memcpy is used because a byte array promises no
       alignment for a 32-bit access. */
    memcpy(registers + address, &value, 4);
}

static uint32_t get32At(const uint8_t* registers, uint32_t address)
{
    uint32_t value;
    memcpy(&value, registers + address, 4);
    return value;
}

static uint32_t bitsPerPixel(uint32_t pixelFormat)
{
    /* Bits 16 to 23 of a pixel format give its bits per pixel: 0x01080001 has 0x08 there, eight
       bits. */
    return (pixelFormat >> 16) & 0xFFu;
}

/* Keeps register 0x18 at the byte count of a frame, from width (0x0), height (0x4) and pixel
   format (0x8): 64 x 48 at 8 bits gives 3072. It has to follow a change of any of the three, as
   DSGetInfo answers from 0x18 while fillFrame calculates anew. */
static void updatePayloadSize(Device* device)
{
    uint8_t* r = device->module.registers;
    put32At(r, 0x18, get32At(r, 0x0) * get32At(r, 0x4) * bitsPerPixel(get32At(r, 0x8)) / 8u);
}

/* ---------------------------------------------------------------- layout */

static void stopStreamLocked(Stream* stream);
#ifdef QXSIM_COAXPRESS
static void killLink(LinkEvent* event);
#endif

/* Ends every acquisition and every wait for an event, so that no thread is left inside a stream or an event whose
 * condition goes; g_lock is held on entry and on return, but not while the threads are waited for. */
static void endLayoutThreadsLocked(void)
{
    /* Stopping a stream lets g_lock go while its thread is joined, and another call may start
       something meanwhile. So the passes repeat until one finds no thread running and nobody
       waiting for an event. */
    for (;;) {
        int running = 0;
        for (int i = 0; i < g_interfaceCount; ++i) {
            for (int d = 0; d < g_interfaces[i].deviceCount; ++d) {
                Device* device = &g_interfaces[i].devices[d];
                /* Read before the stop, which clears it: the flag tells whether this pass had a
                   thread to end. */
                running |= device->stream.threadRunning;
                stopStreamLocked(&device->stream);
                Event* event = &device->stream.newBuffer;
                /* A waiter leaves its loop when the event is no longer live or a kill is pending.
                   Both are set and the condition is signalled, so it wakes now rather than at its
                   timeout. */
                event->object.live = 0;
                ++event->kills;
                pthread_cond_broadcast(&event->changed);
#ifdef QXSIM_COAXPRESS
                for (int k = 0; k < 3; ++k)
                    killLink(&device->links[k]);
#endif
            }
        }
        if (!running && g_eventWaiters == 0)
            return;
        while (g_eventWaiters > 0)
            pthread_cond_wait(&g_waitersLeft, &g_lock);
    }
}

/* Forgets every interface; g_lock is held. */
static void releaseLayout(void)
{
    /* Threads and waiters go first, without g_bufferLock, because the acquisition thread needs
       that lock to finish its frame. Only then can conditions be destroyed and memory freed. */
    endLayoutThreadsLocked();
    lockBuffers();
    for (int i = 0; i < g_interfaceCount; ++i) {
        Interface* interface = &g_interfaces[i];
        free(interface->module.description);
#ifdef QXSIM_COAXPRESS
        free(interface->zipped);
#endif
        for (int d = 0; d < interface->deviceCount; ++d) {
            Device* device = &interface->devices[d];
            free(device->module.description);
            free(device->stream.module.description);
            for (int b = 0; b < MAX_BUFFERS; ++b) {
                /* Ownership decides here, not the live flag: GCCloseLib clears the flags but
                   leaves the memory in place. Revoking a buffer or closing its stream zeroes the
                   record, so nothing is freed twice. */
                if (device->stream.buffers[b].ownsMemory)
                    free(device->stream.buffers[b].base);
            }
            pthread_cond_destroy(&device->stream.wake);
#ifdef QXSIM_COAXPRESS
            for (int k = 0; k < 3; ++k)
                pthread_cond_destroy(&device->links[k].changed);
            free(device->zipped);
#endif
            pthread_cond_destroy(&device->stream.newBuffer.changed);
        }
    }
    /* Zeroing clears every live flag, so a handle of the old layout is refused as stale when it is
       used again. */
    memset(g_interfaces, 0, sizeof g_interfaces);
    g_interfaceCount = 0;
    g_interfacesListed = 0;
    unlockBuffers();
}

/* What an interface's registers hold when it is made: the power over CoaXPress that it measures. */
static void firstInterfaceRegisters(Interface* interface)
{
    memset(interface->module.registers, 0, REGISTER_SPACE);
    float current = 0.25f, voltage = 24.0f;
    memcpy(interface->module.registers + 0x0, &current, 4);
    memcpy(interface->module.registers + 0x4, &voltage, 4);
}

static int addInterfaceLocked(const char* id, const char* tlType)
{
    /* Gives back the index of the new interface, or -1 when the layout is full. A consumer sees
       the interface after its next TLUpdateInterfaceList. */
    if (g_interfaceCount == MAX_INTERFACES)
        return -1;
    Interface* interface = &g_interfaces[g_interfaceCount];
    /* The slot's streams and buffers are what a buffer question reads of a handle that a layout before gave out. */
    lockBuffers();
    /* The slot starts from zeros: no handle is open, no device exists, and the description pointer
       is null, which describe() relies on. */
    memset(interface, 0, sizeof *interface);
    unlockBuffers();
    interface->object.kind = KindIF;
    snprintf(interface->id, sizeof interface->id, "%s", id);
    snprintf(interface->tlType, sizeof interface->tlType, "%s", tlType);
    describe(&interface->module, "SimInterface", InterfacePortXml, SimDescriptionPlainWithNul);
    firstInterfaceRegisters(interface);
#ifdef QXSIM_COAXPRESS
    interface->zipped = zipOf("SimCard.xml", InterfacePortXml, &interface->zippedSize);
#endif
    return g_interfaceCount++;
}

/* What a device's registers hold when it is made. */
static void firstRegisters(Device* device)
{
    /* Width, height and pixel format lie at 0x0, 0x4 and 0x8, the frame's byte count at 0x18, and
       six text fields of 32 bytes from 0x100 on. SimProducer_restoreDevices calls this for devices
       in use, so it touches no handles; `parent` and `serial` have to be set before. */
    uint8_t* r = device->module.registers;
    memset(r, 0, REGISTER_SPACE);
    put32At(r, 0x0, 64);
    put32At(r, 0x4, 48);
    put32At(r, 0x8, 0x01080001u);
    /* Comes after the three registers that it multiplies. */
    updatePayloadSize(device);
    snprintf((char*)r + 0x100, 32, "SimVendor");
    snprintf((char*)r + 0x120, 32, "SimCam-%s", device->parent->tlType);
    snprintf((char*)r + 0x140, 32, "%s", device->serial);
    /* "user-" and at most 26 characters of the serial number make 31, which leaves the last of the
       32 bytes for the terminator. */
    snprintf((char*)r + 0x160, 32, "user-%.26s", device->serial);
    snprintf((char*)r + 0x180, 32, "1.2.3");
    snprintf((char*)r + 0x1A0, 32, "simulated");
    /* The baud-rate block of a camera on a serial link, big-endian: at 0x1D8 its address, there the rates it knows
     * (9600 to 460800) and then the current one (9600). */
    const uint8_t blockAddress[8] = {0, 0, 0, 0, 0, 0, 0x03, 0x00};
    const uint8_t rates[8] = {0, 0, 0, 0x7F, 0, 0, 0, 0x01};
    memcpy(r + 0x1D8, blockAddress, 8);
    memcpy(r + 0x300, rates, 8);
#ifdef QXSIM_COAXPRESS
    snprintf(device->tapGeometry, sizeof device->tapGeometry, "Geometry_1X_1Y");
    snprintf(device->stripes, sizeof device->stripes, "Geometry_1X_1Y");
#endif
}

/* Builds a device in the next slot of its interface and gives back its index there, or -1 for an
   unknown interface or a full one. The caller holds both locks. Devices are not removed singly, so
   an index stays good until the layout is released. */
static int addDeviceRecordLocked(int interfaceIndex, const char* serial, int form)
{
    if (interfaceIndex < 0 || interfaceIndex >= g_interfaceCount)
        return -1;
    Interface* interface = &g_interfaces[interfaceIndex];
    if (interface->deviceCount == MAX_DEVICES)
        return -1;
    /* Both refusals come before the count grows, so a refused device leaves no half-made slot. */
    const int index = interface->deviceCount++;
    Device* device = &interface->devices[index];
    memset(device, 0, sizeof *device);
    device->object.kind = KindDEV;
    device->port.kind = KindPORT;
    device->parent = interface;
    device->form = form;
#ifdef QXSIM_COAXPRESS
    /* These ids repeat from card to card; they are enough because deviceById searches within one
       interface. */
    snprintf(device->id, sizeof device->id, "device%d", index);
#else
    snprintf(device->id, sizeof device->id, "%.48s#dev%d", interface->id, index);
#endif
    snprintf(device->serial, sizeof device->serial, "%s", serial);
    describe(&device->module, "SimCamera", DeviceXml, form);
    firstRegisters(device);

    Stream* stream = &device->stream;
    stream->object.kind = KindDS;
    stream->device = device;
    stream->newBuffer.object.kind = KindEVENT;
    stream->newBuffer.stream = stream;
    /* Timed waits on these conditions take their end from CLOCK_MONOTONIC, so the conditions have
       to use the same clock. A step of the wall clock then neither shortens nor prolongs a wait. */
    pthread_condattr_t attributes;
    pthread_condattr_init(&attributes);
    pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    pthread_cond_init(&stream->wake, &attributes);
    pthread_cond_init(&stream->newBuffer.changed, &attributes);
#ifdef QXSIM_COAXPRESS
    for (int k = 0; k < 3; ++k) {
        device->links[k].object.kind = KindEVENT;
        /* The formula skips one number: k = 0, 1, 2 give the types 4001, 4003 and 4004, by which
           linkOf finds the event. */
        device->links[k].type = 4001 + (k == 0 ? 0 : k + 1);
        pthread_cond_init(&device->links[k].changed, &attributes);
    }
    device->zipped = zipOf("SimCamera.xml", DeviceXml, &device->zippedSize);
#endif
    pthread_condattr_destroy(&attributes);
    describe(&stream->module, "SimStream", StreamPortXml, SimDescriptionPlainWithNul);
    put32At(stream->module.registers, 0x0, 4096);
    put32At(stream->module.registers, 0x4, 8);
    return index;
}

static int addDeviceLocked(int interfaceIndex, const char* serial, int form)
{
    /* The slot's stream and buffers lie where DSGetBufferInfo may look without g_lock, so the
       record is built under the second lock too. */
    lockBuffers();
    const int index = addDeviceRecordLocked(interfaceIndex, serial, form);
    unlockBuffers();
    return index;
}

/* The layout that tests find when they have asked for no other. Interfaces of the same type differ
   in their ids, and the devices between them cover several description forms. */
static void standardLayoutLocked(void)
{
#ifdef QXSIM_COAXPRESS
    int card = addInterfaceLocked("SimCXP_Card0", "CXP");
    addDeviceLocked(card, "SN-CXP-A", SimDescriptionZipped);
    addDeviceLocked(card, "SN-CXP-B", SimDescriptionZipped);
    return;
#endif
    int i = addInterfaceLocked("SimIF_GEV", "GEV");
    addDeviceLocked(i, "SN-GEV-0", SimDescriptionPlainWithNul);
    addDeviceLocked(i, "SN-GEV-1", SimDescriptionZipped);
    i = addInterfaceLocked("SimIF_U3V", "U3V");
    addDeviceLocked(i, "SN-U3V-0", SimDescriptionPlain);
    i = addInterfaceLocked("SimIF_CXP_Euresys", "CXP");
    addDeviceLocked(i, "SN-CXP-0", SimDescriptionPlainWithNul);
    i = addInterfaceLocked("SimIF_CXP_Matrox", "CXP");
    addDeviceLocked(i, "SN-CXP-1", SimDescriptionPlainWithNul);
    i = addInterfaceLocked("SimIF_CXP", "CXP");
    addDeviceLocked(i, "SN-CXP-2", SimDescriptionPlainWithNul);
    i = addInterfaceLocked("SimIF_CL", "CL");
    addDeviceLocked(i, "SN-CL-0", SimDescriptionPlainWithNul);
    i = addInterfaceLocked("SimIF_Custom", "Custom");
    addDeviceLocked(i, "SN-X-0", SimDescriptionPlainWithNul);
}

static void ensureLayout(void)
{
    /* Runs at the entry of each GenTL call, so a consumer that never uses the controls still finds
       cameras. The flag, not the number of interfaces, decides: a layout emptied by
       SimProducer_clearLayout stays empty. */
    if (!g_layoutReady) {
        g_layoutReady = 1;
        standardLayoutLocked();
    }
}

/* ---------------------------------------------------------------- handle look-up (under g_lock) */

static Interface* interfaceOf(HANDLE_T handle)
{
    /* Handles are compared by address and not followed, so any pointer may be passed in, null
       included. An address that matches a closed interface gives NULL as well, and the caller
       reports it as stale. */
    for (int i = 0; i < g_interfaceCount; ++i) {
        if (handle == &g_interfaces[i].object)
            return g_interfaces[i].object.live ? &g_interfaces[i] : NULL;
    }
    return NULL;
}

static Device* deviceOf(HANDLE_T handle)
{
    /* Walks the layout in the same way; the devices of a closed interface are searched too, since
       each device has its own flag. */
    for (int i = 0; i < g_interfaceCount; ++i) {
        for (int d = 0; d < g_interfaces[i].deviceCount; ++d) {
            Device* device = &g_interfaces[i].devices[d];
            if (handle == &device->object)
                return device->object.live ? device : NULL;
        }
    }
    return NULL;
}

static Stream* streamOf(HANDLE_T handle)
{
    /* The streams are searched by every buffer call, so the last one found is tried first. */
    static Stream* last;
    /* The remembered stream lies in static storage, so the pointer stays readable after its layout
       has gone. The live flag is checked again each time, because the stream may have been closed
       since. */
    if (last && handle == &last->object && last->object.live)
        return last;
    for (int i = 0; i < g_interfaceCount; ++i) {
        for (int d = 0; d < g_interfaces[i].deviceCount; ++d) {
            Stream* stream = &g_interfaces[i].devices[d].stream;
            if (handle == &stream->object)
                return stream->object.live ? (last = stream) : NULL;
        }
    }
    return NULL;
}

static Event* eventOf(HANDLE_T handle)
{
    /* Remembers the last hit as streamOf does, since a consumer asks the same event for frame
       after frame. */
    static Event* last;
    if (last && handle == &last->object && last->object.live)
        return last;
    for (int i = 0; i < g_interfaceCount; ++i) {
        for (int d = 0; d < g_interfaces[i].deviceCount; ++d) {
            Event* event = &g_interfaces[i].devices[d].stream.newBuffer;
            if (handle == &event->object)
                return event->object.live ? (last = event) : NULL;
        }
    }
    return NULL;
}

static Buffer* bufferOf(Stream* stream, HANDLE_T handle)
{
    /* The address has to fall into this stream's own slots before it is read, so a buffer of
       another stream is refused. The caller holds g_lock or g_bufferLock, either of which keeps
       the flag still. */
    Buffer* buffer = (Buffer*)handle;
    if (buffer < stream->buffers || buffer >= stream->buffers + MAX_BUFFERS)
        return NULL;
    return buffer->object.live ? buffer : NULL;
}

/* The module and the memory behind a port handle, with whether it is a device's remote port. */
static Module* portOf(HANDLE_T handle, int* isDevice, Device** device)
{
    *isDevice = 0;
    *device = NULL;
    /* Interfaces and streams are their own ports, so their handles are tried first. For those
       `isDevice` stays 0 and `device` null, which callers use to tell a camera's registers from
       the producer's. */
    Interface* interface = interfaceOf(handle);
    if (interface)
        return &interface->module;
    Stream* stream = streamOf(handle);
    if (stream)
        return &stream->module;
    for (int i = 0; i < g_interfaceCount; ++i) {
        for (int d = 0; d < g_interfaces[i].deviceCount; ++d) {
            Device* candidate = &g_interfaces[i].devices[d];
#ifdef QXSIM_COAXPRESS
            /* The SDK reaches a camera's registers through its device handle as well. */
            const int viaDevice = handle == &candidate->object && candidate->object.live;
#else
            const int viaDevice = 0;
#endif
            if ((handle == &candidate->port && candidate->port.live) || viaDevice) {
                *isDevice = 1;
                *device = candidate;
                return &candidate->module;
            }
        }
    }
    return NULL;
}

/* GenTL's way of asking twice: without a buffer the call tells the size needed, with one it
   copies. The terminator counts, so "Stream0" needs 8 bytes. A buffer that is too small gets
   nothing, but the size needed is told. `size` must not be null. */
static int copyText(const char* text, void* buffer, size_t* size)
{
    const size_t needed = strlen(text) + 1;
    if (!buffer) {
        *size = needed;
        return GC_ERR_SUCCESS;
    }
    if (*size < needed) {
        *size = needed;
        return GC_ERR_BUFFER_TOO_SMALL;
    }
    memcpy(buffer, text, needed);
    *size = needed;
    return GC_ERR_SUCCESS;
}

/* The same two-step answer for values of fixed width, with the type told before anything can fail.
   Unlike copyText it checks `size` itself. */
static int copyValue(const void* value, size_t length, int32_t type, int32_t* typeOut, void* buffer, size_t* size)
{
    if (typeOut)
        *typeOut = type;
    if (!size)
        return GC_ERR_INVALID_PARAMETER;
    if (!buffer) {
        *size = length;
        return GC_ERR_SUCCESS;
    }
    if (*size < length) {
        *size = length;
        return GC_ERR_BUFFER_TOO_SMALL;
    }
    if (length == sizeof(uint64_t))
        memcpy(buffer, value, sizeof(uint64_t)); /* the common width, copied without a call */
    else
        memcpy(buffer, value, length);
    *size = length;
    return GC_ERR_SUCCESS;
}

static int copyString(const char* text, int32_t* typeOut, void* buffer, size_t* size)
{
    /* The type is told even when the call only asks for the size. */
    if (typeOut)
        *typeOut = INFO_STRING;
    if (!size)
        return GC_ERR_INVALID_PARAMETER;
    return copyText(text, buffer, size);
}

/* The opening of an entry point: it takes g_lock, makes sure of a layout, counts the call and
   settles what `result` starts with. An injected failure comes before the check for an initialised
   library, so it is reported even then. The code after it works only while `result` is
   GC_ERR_SUCCESS and has to unlock on each way out. */
#define LOCKED_ENTRY(name)                                                                                             \
    static int callSlot = -1;                                                                                          \
    pthread_mutex_lock(&g_lock);                                                                                       \
    ensureLayout();                                                                                                    \
    GC_ERROR result = injected(name, &callSlot);                                                                       \
    if (!g_initialised && result == GC_ERR_SUCCESS && strcmp(name, "GCInitLib") != 0)                                  \
        result = GC_ERR_NOT_INITIALIZED;

/* The one exit that goes with LOCKED_ENTRY. The journal line is written before g_lock is let go,
   so lines stand in the order in which calls finished. It returns, so nothing after it runs. */
#define LEAVE(...)                                                                                                     \
    do {                                                                                                               \
        journal(__VA_ARGS__);                                                                                          \
        pthread_mutex_unlock(&g_lock);                                                                                 \
        return result;                                                                                                 \
    } while (0)

#ifdef QXSIM_COAXPRESS
static int cardRegister(HANDLE_T handle, uint64_t address, void* buffer, size_t* size, int write, GC_ERROR* result);
#endif

/* ---------------------------------------------------------------- library and system */

EXPORT GC_ERROR GCInitLib(void)
{
    LOCKED_ENTRY("GCInitLib");
    /* Counted before the result is known, so refused and failed attempts are included. */
    ++g_initCalls;
    if (result == GC_ERR_SUCCESS) {
        /* Initialising twice is refused rather than counted, so one GCCloseLib is enough to end
           the use. */
        if (g_initialised)
            result = GC_ERR_RESOURCE_IN_USE;
        else
            g_initialised = 1;
    }
    LEAVE("GCInitLib -> %d", result);
}

static void stopStreamLocked(Stream* stream);

EXPORT GC_ERROR GCCloseLib(void)
{
    LOCKED_ENTRY("GCCloseLib");
    if (result == GC_ERR_SUCCESS) {
        /* Interfaces are looked at before anything is closed: each one that is open, or has an
           open device, adds one to the count. */
        for (int i = 0; i < g_interfaceCount; ++i) {
            int open = g_interfaces[i].object.live;
            for (int d = 0; d < g_interfaces[i].deviceCount; ++d)
                open |= g_interfaces[i].devices[d].object.live;
            if (open)
                ++g_orphaningCloses;
        }
        /* Closing the library closes whatever is still open, as the standard says. */
        for (int i = 0; i < g_interfaceCount; ++i) {
            /* The acquisition thread is stopped first, as it works on buffers whose flags are
               cleared next. Those flags change under g_bufferLock because DSGetBufferInfo reads
               them without g_lock. */
            for (int d = 0; d < g_interfaces[i].deviceCount; ++d) {
                Device* device = &g_interfaces[i].devices[d];
                if (device->stream.object.live)
                    stopStreamLocked(&device->stream);
                lockBuffers();
                device->stream.object.live = device->stream.newBuffer.object.live = 0;
                for (int b = 0; b < MAX_BUFFERS; ++b)
                    device->stream.buffers[b].object.live = 0;
                unlockBuffers();
                device->object.live = device->port.live = 0;
            }
            g_interfaces[i].object.live = 0;
        }
        g_tl.live = 0;
        g_initialised = 0;
    }
    LEAVE("GCCloseLib -> %d", result);
}

EXPORT GC_ERROR GCGetInfo(int32_t command, int32_t* type, void* buffer, size_t* size)
{
    LOCKED_ENTRY("GCGetInfo");
    if (result == GC_ERR_SUCCESS) {
        /* `number` is set and copied within the same case, as copyValue takes the address of a
           value. Commands outside the list are refused. */
        uint32_t number;
        switch (command) {
        case 0: result = copyString("QXSDK.SimProducer", type, buffer, size); break;
        case 1: result = copyString(g_vendor, type, buffer, size); break;
        case 2: result = copyString("SimProducer", type, buffer, size); break;
        case 3: result = copyString("1.0", type, buffer, size); break;
        case 4: result = copyString("Mixed", type, buffer, size); break;
        case 5: result = copyString("SimProducer.cti", type, buffer, size); break;
        case 6: result = copyString("", type, buffer, size); break;
        case 7: result = copyString("Simulated producer", type, buffer, size); break;
        case 8: number = 0, result = copyValue(&number, 4, INFO_INT32, type, buffer, size); break;
        case 9: number = 1, result = copyValue(&number, 4, INFO_UINT32, type, buffer, size); break;
        case 10: number = 5, result = copyValue(&number, 4, INFO_UINT32, type, buffer, size); break;
        default: result = GC_ERR_INVALID_PARAMETER;
        }
    }
    LEAVE("GCGetInfo %d -> %d", command, result);
}

EXPORT GC_ERROR GCGetLastError(GC_ERROR* error, char* text, size_t* size)
{
    /* No error is kept between calls: the code given back is GC_ERR_SUCCESS whatever failed
       before, and the text is handled like any other string. */
    LOCKED_ENTRY("GCGetLastError");
    if (result == GC_ERR_SUCCESS) {
        if (error)
            *error = GC_ERR_SUCCESS;
        result = size ? copyText("", text, size) : GC_ERR_INVALID_PARAMETER;
    }
    LEAVE("GCGetLastError -> %d", result);
}

/* There is one system, g_tl, and so one open handle to it at a time. Opening it again while it is
   live gives GC_ERR_RESOURCE_IN_USE. */
EXPORT GC_ERROR TLOpen(HANDLE_T* system)
{
    LOCKED_ENTRY("TLOpen");
    if (result == GC_ERR_SUCCESS) {
        if (!system)
            result = GC_ERR_INVALID_PARAMETER;
        else if (g_tl.live)
            result = GC_ERR_RESOURCE_IN_USE;
        else {
            g_tl.kind = KindTL;
            g_tl.live = 1;
            *system = &g_tl;
        }
    }
    LEAVE("TLOpen -> %d tl=%p", result, (void*)&g_tl);
}

EXPORT GC_ERROR TLClose(HANDLE_T system)
{
    LOCKED_ENTRY("TLClose");
    if (result == GC_ERR_SUCCESS) {
        if (system != &g_tl || !g_tl.live)
            result = stale("TLClose", system);
        else {
            /* A system with an open interface is not closed: the call fails, leaves the handle
               live and counts as orphaning. A consumer has to close from the inside out. */
            for (int i = 0; i < g_interfaceCount; ++i) {
                if (g_interfaces[i].object.live)
                    result = GC_ERR_RESOURCE_IN_USE;
            }
            if (result == GC_ERR_SUCCESS)
                g_tl.live = 0;
            else
                ++g_orphaningCloses;
        }
    }
    LEAVE("TLClose %p -> %d", system, result);
}

EXPORT GC_ERROR TLGetInfo(HANDLE_T system, int32_t command, int32_t* type, void* buffer, size_t* size)
{
    LOCKED_ENTRY("TLGetInfo");
    if (result == GC_ERR_SUCCESS && (system != &g_tl || !g_tl.live))
        result = stale("TLGetInfo", system);
    if (result == GC_ERR_SUCCESS)
        result = command == 1 ? copyString(g_vendor, type, buffer, size) : GC_ERR_INVALID_PARAMETER;
    LEAVE("TLGetInfo %d -> %d", command, result);
}

/* Takes a snapshot: `changed` tells whether interfaces were added since the last one, and only
   those in the snapshot can be found by index or id. The time-out is journalled but nothing is
   waited for. */
EXPORT GC_ERROR TLUpdateInterfaceList(HANDLE_T system, uint8_t* changed, uint64_t timeout)
{
    LOCKED_ENTRY("TLUpdateInterfaceList");
    if (result == GC_ERR_SUCCESS && (system != &g_tl || !g_tl.live))
        result = stale("TLUpdateInterfaceList", system);
    if (result == GC_ERR_SUCCESS) {
        if (changed)
            *changed = g_interfacesListed != g_interfaceCount;
        g_interfacesListed = g_interfaceCount;
    }
    LEAVE("TLUpdateInterfaceList %llu -> %d", (unsigned long long)timeout, result);
}

EXPORT GC_ERROR TLGetNumInterfaces(HANDLE_T system, uint32_t* count)
{
    LOCKED_ENTRY("TLGetNumInterfaces");
    if (result == GC_ERR_SUCCESS && (system != &g_tl || !g_tl.live))
        result = stale("TLGetNumInterfaces", system);
    if (result == GC_ERR_SUCCESS) {
        if (count)
            *count = (uint32_t)g_interfacesListed;
        else
            result = GC_ERR_INVALID_PARAMETER;
    }
    LEAVE("TLGetNumInterfaces -> %d %d", result, g_interfacesListed);
}

EXPORT GC_ERROR TLGetInterfaceID(HANDLE_T system, uint32_t index, char* id, size_t* size)
{
    LOCKED_ENTRY("TLGetInterfaceID");
    if (result == GC_ERR_SUCCESS && (system != &g_tl || !g_tl.live))
        result = stale("TLGetInterfaceID", system);
    if (result == GC_ERR_SUCCESS) {
        /* Compared with the snapshot, so an interface added since the last update cannot be
           reached by its index either. */
        if (index >= (uint32_t)g_interfacesListed)
            result = GC_ERR_INVALID_INDEX;
        else
            result = size ? copyText(g_interfaces[index].id, id, size) : GC_ERR_INVALID_PARAMETER;
    }
    LEAVE("TLGetInterfaceID %u -> %d", index, result);
}

/* Finds an interface among those listed. A null id matches nothing, so callers answer it with
   GC_ERR_INVALID_ID. */
static Interface* interfaceById(const char* id)
{
    for (int i = 0; i < g_interfacesListed; ++i) {
        if (id && strcmp(g_interfaces[i].id, id) == 0)
            return &g_interfaces[i];
    }
    return NULL;
}

EXPORT GC_ERROR TLGetInterfaceInfo(HANDLE_T system, const char* id, int32_t command, int32_t* type, void* buffer,
                                   size_t* size)
{
    LOCKED_ENTRY("TLGetInterfaceInfo");
    if (result == GC_ERR_SUCCESS && (system != &g_tl || !g_tl.live))
        result = stale("TLGetInterfaceInfo", system);
    Interface* interface = result == GC_ERR_SUCCESS ? interfaceById(id) : NULL;
    if (result == GC_ERR_SUCCESS && !interface)
        result = GC_ERR_INVALID_ID;
    if (result == GC_ERR_SUCCESS) {
        switch (command) {
        case 0: result = copyString(interface->id, type, buffer, size); break;
        case 1: result = copyString(interface->id, type, buffer, size); break;
        case 2: result = copyString(interface->tlType, type, buffer, size); break;
        default: result = GC_ERR_INVALID_PARAMETER;
        }
    }
    LEAVE("TLGetInterfaceInfo %s %d -> %d", id ? id : "(null)", command, result);
}

/* The checks run in a fixed order: system, id, already open, then the place for the handle.
   Nothing is marked open until all have passed, so a refused call changes no state. */
EXPORT GC_ERROR TLOpenInterface(HANDLE_T system, const char* id, HANDLE_T* handle)
{
    LOCKED_ENTRY("TLOpenInterface");
    if (result == GC_ERR_SUCCESS && (system != &g_tl || !g_tl.live))
        result = stale("TLOpenInterface", system);
    Interface* interface = result == GC_ERR_SUCCESS ? interfaceById(id) : NULL;
    if (result == GC_ERR_SUCCESS && !interface)
        result = GC_ERR_INVALID_ID;
    if (result == GC_ERR_SUCCESS && interface->object.live)
        result = GC_ERR_RESOURCE_IN_USE;
    if (result == GC_ERR_SUCCESS && !handle)
        result = GC_ERR_INVALID_PARAMETER;
    if (result == GC_ERR_SUCCESS) {
        interface->object.live = 1;
        *handle = &interface->object;
    }
    /* The handle is journalled for refused calls too, as long as the id was found. */
    LEAVE("TLOpenInterface %s -> %d if=%p", id ? id : "(null)", result, interface ? (void*)&interface->object : NULL);
}

/* ---------------------------------------------------------------- interface */

EXPORT GC_ERROR IFClose(HANDLE_T handle)
{
    LOCKED_ENTRY("IFClose");
    Interface* interface = result == GC_ERR_SUCCESS ? interfaceOf(handle) : NULL;
    if (result == GC_ERR_SUCCESS && !interface)
        result = stale("IFClose", handle);
    if (result == GC_ERR_SUCCESS) {
        /* As with the system, an open child keeps the interface open and the refusal is counted. */
        for (int d = 0; d < interface->deviceCount; ++d) {
            if (interface->devices[d].object.live)
                result = GC_ERR_RESOURCE_IN_USE;
        }
        if (result == GC_ERR_SUCCESS) {
            interface->object.live = 0;
            /* The device list is forgotten on closing: after opening the interface again,
               IFUpdateDeviceList has to run before a device can be found. */
            interface->listed = 0;
        } else {
            ++g_orphaningCloses;
        }
    }
    LEAVE("IFClose %p -> %d", handle, result);
}

/* Command 2 gives the transport type; the others are answered with the id, so an unknown command
   is not refused here. */
EXPORT GC_ERROR IFGetInfo(HANDLE_T handle, int32_t command, int32_t* type, void* buffer, size_t* size)
{
    LOCKED_ENTRY("IFGetInfo");
    Interface* interface = result == GC_ERR_SUCCESS ? interfaceOf(handle) : NULL;
    if (result == GC_ERR_SUCCESS && !interface)
        result = stale("IFGetInfo", handle);
    if (result == GC_ERR_SUCCESS)
        result = command == 2 ? copyString(interface->tlType, type, buffer, size)
                              : copyString(interface->id, type, buffer, size);
    LEAVE("IFGetInfo %d -> %d", command, result);
}

/* Shows the devices present now. After a first update of an interface with two devices `changed`
   is 1, and a second update straight after it gives 0. */
EXPORT GC_ERROR IFUpdateDeviceList(HANDLE_T handle, uint8_t* changed, uint64_t timeout)
{
    LOCKED_ENTRY("IFUpdateDeviceList");
    Interface* interface = result == GC_ERR_SUCCESS ? interfaceOf(handle) : NULL;
    if (result == GC_ERR_SUCCESS && !interface)
        result = stale("IFUpdateDeviceList", handle);
    if (result == GC_ERR_SUCCESS) {
        if (changed)
            *changed = interface->listed != interface->deviceCount;
        interface->listed = interface->deviceCount;
    }
    LEAVE("IFUpdateDeviceList %p %llu -> %d", handle, (unsigned long long)timeout, result);
}

EXPORT GC_ERROR IFGetNumDevices(HANDLE_T handle, uint32_t* count)
{
    LOCKED_ENTRY("IFGetNumDevices");
    Interface* interface = result == GC_ERR_SUCCESS ? interfaceOf(handle) : NULL;
    if (result == GC_ERR_SUCCESS && !interface)
        result = stale("IFGetNumDevices", handle);
    if (result == GC_ERR_SUCCESS && count)
        *count = (uint32_t)interface->listed;
    LEAVE("IFGetNumDevices %p -> %d", handle, result);
}

EXPORT GC_ERROR IFGetDeviceID(HANDLE_T handle, uint32_t index, char* id, size_t* size)
{
    LOCKED_ENTRY("IFGetDeviceID");
    Interface* interface = result == GC_ERR_SUCCESS ? interfaceOf(handle) : NULL;
    if (result == GC_ERR_SUCCESS && !interface)
        result = stale("IFGetDeviceID", handle);
    if (result == GC_ERR_SUCCESS) {
        /* `listed` counts from the last update, so before the first one even index 0 is refused. */
        if (index >= (uint32_t)interface->listed)
            result = GC_ERR_INVALID_INDEX;
        else
            result = size ? copyText(interface->devices[index].id, id, size) : GC_ERR_INVALID_PARAMETER;
    }
    LEAVE("IFGetDeviceID %p %u -> %d", handle, index, result);
}

/* Searches the listed devices of one interface; a null id finds none. */
static Device* deviceById(Interface* interface, const char* id)
{
    for (int d = 0; d < interface->listed; ++d) {
        if (id && strcmp(interface->devices[d].id, id) == 0)
            return &interface->devices[d];
    }
    return NULL;
}

/* Most texts come straight from the camera's registers, so a register write shows in the next
   answer. The exceptions are the id, the transport type and command 4: after a write to 0x140
   command 7 gives the new text and command 4 the first serial number. */
static GC_ERROR deviceInfo(Device* device, int32_t command, int32_t* type, void* buffer, size_t* size)
{
    const uint8_t* r = device->module.registers;
    /* The status follows the handle: 5 while the device is open, 1 while it is closed. */
    int32_t status = device->object.live ? 5 : 1;
    uint64_t frequency = 1000000000u;
    switch (command) {
    case 0: return copyString(device->id, type, buffer, size);
    case 1: return copyString((const char*)r + 0x100, type, buffer, size);
    case 2: return copyString((const char*)r + 0x120, type, buffer, size);
    case 3: return copyString(device->parent->tlType, type, buffer, size);
    case 4: return copyString(device->serial, type, buffer, size);
    case 5: return copyValue(&status, 4, INFO_INT32, type, buffer, size);
    case 6: return copyString((const char*)r + 0x160, type, buffer, size);
    case 7: return copyString((const char*)r + 0x140, type, buffer, size);
    case 8: return copyString((const char*)r + 0x180, type, buffer, size);
    case 9: return copyValue(&frequency, 8, INFO_UINT64, type, buffer, size);
    default: return GC_ERR_INVALID_PARAMETER;
    }
}

EXPORT GC_ERROR IFGetDeviceInfo(HANDLE_T handle, const char* id, int32_t command, int32_t* type, void* buffer,
                                size_t* size)
{
    LOCKED_ENTRY("IFGetDeviceInfo");
    Interface* interface = result == GC_ERR_SUCCESS ? interfaceOf(handle) : NULL;
    if (result == GC_ERR_SUCCESS && !interface)
        result = stale("IFGetDeviceInfo", handle);
    /* `interface` is null whenever an earlier check failed, so the search is skipped then. */
    Device* device = interface ? deviceById(interface, id) : NULL;
    if (result == GC_ERR_SUCCESS && !device)
        result = GC_ERR_INVALID_ID;
    if (result == GC_ERR_SUCCESS)
        result = deviceInfo(device, command, type, buffer, size);
    LEAVE("IFGetDeviceInfo %s %d -> %d", id ? id : "(null)", command, result);
}

/* A device is open once at a time, whatever access was asked for; the access mode is only
   journalled. The remote port is a separate handle, which DevGetPort opens. */
EXPORT GC_ERROR IFOpenDevice(HANDLE_T handle, const char* id, int32_t access, HANDLE_T* deviceHandle)
{
    LOCKED_ENTRY("IFOpenDevice");
    Interface* interface = result == GC_ERR_SUCCESS ? interfaceOf(handle) : NULL;
    if (result == GC_ERR_SUCCESS && !interface)
        result = stale("IFOpenDevice", handle);
    Device* device = interface ? deviceById(interface, id) : NULL;
    if (result == GC_ERR_SUCCESS && !device)
        result = GC_ERR_INVALID_ID;
    if (result == GC_ERR_SUCCESS && device->object.live)
        result = GC_ERR_RESOURCE_IN_USE;
    if (result == GC_ERR_SUCCESS && !deviceHandle)
        result = GC_ERR_INVALID_PARAMETER;
    if (result == GC_ERR_SUCCESS) {
        device->object.live = 1;
        *deviceHandle = &device->object;
    }
    LEAVE("IFOpenDevice %s %d -> %d dev=%p", id ? id : "(null)", access, result,
          device ? (void*)&device->object : NULL);
}

EXPORT GC_ERROR IFGetParentTL(HANDLE_T handle, HANDLE_T* system)
{
    LOCKED_ENTRY("IFGetParentTL");
    if (result == GC_ERR_SUCCESS && !interfaceOf(handle))
        result = stale("IFGetParentTL", handle);
    if (result == GC_ERR_SUCCESS && system)
        *system = &g_tl;
    LEAVE("IFGetParentTL -> %d", result);
}

/* ---------------------------------------------------------------- device */

EXPORT GC_ERROR DevGetPort(HANDLE_T handle, HANDLE_T* port)
{
    LOCKED_ENTRY("DevGetPort");
    Device* device = result == GC_ERR_SUCCESS ? deviceOf(handle) : NULL;
    if (result == GC_ERR_SUCCESS && !device)
        result = stale("DevGetPort", handle);
    if (result == GC_ERR_SUCCESS) {
        /* Asking again gives the same handle. The port needs no closing of its own: it goes with
           the device. */
        device->port.live = 1;
        if (port)
            *port = &device->port;
    }
    LEAVE("DevGetPort %p -> %d port=%p", handle, result, device ? (void*)&device->port : NULL);
}

EXPORT GC_ERROR DevGetNumDataStreams(HANDLE_T handle, uint32_t* count)
{
    LOCKED_ENTRY("DevGetNumDataStreams");
    if (result == GC_ERR_SUCCESS && !deviceOf(handle))
        result = stale("DevGetNumDataStreams", handle);
    if (result == GC_ERR_SUCCESS && count)
        *count = 1;
    LEAVE("DevGetNumDataStreams %p -> %d", handle, result);
}

EXPORT GC_ERROR DevGetDataStreamID(HANDLE_T handle, uint32_t index, char* id, size_t* size)
{
    LOCKED_ENTRY("DevGetDataStreamID");
    if (result == GC_ERR_SUCCESS && !deviceOf(handle))
        result = stale("DevGetDataStreamID", handle);
    /* Index 0 is the one stream there is, and its name is the id that DevOpenDataStream accepts. */
    if (result == GC_ERR_SUCCESS)
        result = index != 0 ? GC_ERR_INVALID_INDEX : size ? copyText("Stream0", id, size) : GC_ERR_INVALID_PARAMETER;
    LEAVE("DevGetDataStreamID %p %u -> %d", handle, index, result);
}

EXPORT GC_ERROR DevOpenDataStream(HANDLE_T handle, const char* id, HANDLE_T* streamHandle)
{
    LOCKED_ENTRY("DevOpenDataStream");
    Device* device = result == GC_ERR_SUCCESS ? deviceOf(handle) : NULL;
    if (result == GC_ERR_SUCCESS && !device)
        result = stale("DevOpenDataStream", handle);
    if (result == GC_ERR_SUCCESS && (!id || strcmp(id, "Stream0") != 0))
        result = GC_ERR_INVALID_ID;
    if (result == GC_ERR_SUCCESS && device->stream.object.live)
        result = GC_ERR_RESOURCE_IN_USE;
    /* Without a place for the handle the stream is not opened, as nobody could close it. The flag
       is set under g_bufferLock, because the lock-free buffer question reads it. */
    if (result == GC_ERR_SUCCESS && streamHandle) {
        lockBuffers();
        device->stream.object.live = 1;
        unlockBuffers();
        *streamHandle = &device->stream.object;
    }
    LEAVE("DevOpenDataStream %p -> %d ds=%p", handle, result, device ? (void*)&device->stream.object : NULL);
}

EXPORT GC_ERROR DevGetInfo(HANDLE_T handle, int32_t command, int32_t* type, void* buffer, size_t* size)
{
    LOCKED_ENTRY("DevGetInfo");
    Device* device = result == GC_ERR_SUCCESS ? deviceOf(handle) : NULL;
    if (result == GC_ERR_SUCCESS && !device)
        result = stale("DevGetInfo", handle);
    if (result == GC_ERR_SUCCESS)
        result = deviceInfo(device, command, type, buffer, size);
    LEAVE("DevGetInfo %p %d -> %d", handle, command, result);
}

/* Memory of the producer's own is overwritten as it is freed, as a producer may reuse it at once: a consumer that
 * still reads it sees that in any build. */
static void freeMemory(Buffer* buffer)
{
    memset(buffer->base, 0xEE, buffer->size);
    free(buffer->base);
}

/* The caller holds g_lock. The order counts: the thread paints into buffer memory without a lock,
   so it has to be gone before that memory is freed. Zeroing the records then makes each buffer
   handle of the stream stale, and the stream can be opened anew with empty queues. */
static void closeStreamLocked(Stream* stream)
{
    stopStreamLocked(stream);
    lockBuffers();
    for (int b = 0; b < MAX_BUFFERS; ++b) {
        Buffer* buffer = &stream->buffers[b];
        /* Memory that the consumer announced stays the consumer's; only the producer's own is
           freed. */
        if (buffer->object.live && buffer->ownsMemory)
            freeMemory(buffer);
        memset(buffer, 0, sizeof *buffer);
    }
    stream->inputCount = stream->inputHead = 0;
    stream->newBuffer.count = stream->newBuffer.head = stream->newBuffer.kills = 0;
    stream->newBuffer.object.live = 0;
    stream->object.live = 0;
    unlockBuffers();
}

EXPORT GC_ERROR DevClose(HANDLE_T handle)
{
    LOCKED_ENTRY("DevClose");
    Device* device = result == GC_ERR_SUCCESS ? deviceOf(handle) : NULL;
    if (result == GC_ERR_SUCCESS && !device)
        result = stale("DevClose", handle);
    if (result == GC_ERR_SUCCESS) {
        /* An open stream is closed along with its device instead of keeping it open, unlike the
           children of a system or an interface, which make the close fail. */
        if (device->stream.object.live)
            closeStreamLocked(&device->stream);
        device->object.live = 0;
        device->port.live = 0;
        device->logOn = 0;
#ifdef QXSIM_COAXPRESS
        /* Link events belong to the device, so a thread waiting on one is sent away with an abort. */
        for (int k = 0; k < 3; ++k) {
            if (device->links[k].object.live)
                killLink(&device->links[k]);
        }
#endif
    }
    LEAVE("DevClose %p -> %d", handle, result);
}

EXPORT GC_ERROR DevGetParentIF(HANDLE_T handle, HANDLE_T* parent)
{
    LOCKED_ENTRY("DevGetParentIF");
    Device* device = result == GC_ERR_SUCCESS ? deviceOf(handle) : NULL;
    if (result == GC_ERR_SUCCESS && !device)
        result = stale("DevGetParentIF", handle);
    if (result == GC_ERR_SUCCESS && parent)
        *parent = &device->parent->object;
    LEAVE("DevGetParentIF -> %d", result);
}

/* ---------------------------------------------------------------- ports */

/* The name of a stream-port register, for the journal. */
static const char* streamRegisterName(uint64_t address)
{
    static const char* const names[] = {
        "Width",          "PixelSize",     "LineWidth", "DeviceTapGeometry", "StripeArrangement",
        "Image1StreamID", "Image2StreamID"};
    /* Registers are four bytes apart, so address 0x14 is entry 5, "Image1StreamID". An address
       between two registers or beyond the table is just "register". */
    return address % 4 == 0 && address / 4 < sizeof names / sizeof names[0] ? names[address / 4] : "register";
}

/* The window is cleared in full first, so the text is followed by zeros, and once the pieces are
   used up or the log is off a read gives zeros alone. */
static GC_ERROR readLog(Device* device, void* buffer, size_t size)
{
    memset(buffer, 0, size);
    if (device->logOn && device->logPieces > 0) {
        --device->logPieces;
        snprintf(buffer, size, "log piece of %s", device->serial);
    }
    return GC_ERR_SUCCESS;
}

/* Reads and writes of a port share this function, so both keep to the same ranges. When `write` is
   set, `buffer` is only read from, which lets GCWritePort pass its const pointer. */
static GC_ERROR accessPort(HANDLE_T handle, uint64_t address, void* buffer, size_t* size, int write, const char* name)
{
    int isDevice;
    Device* device;
    Module* module = portOf(handle, &isDevice, &device);
    if (!module)
        return stale(name, handle);
    /* A transfer of no bytes may come without a buffer. */
    if (!size || (!buffer && *size != 0))
        return GC_ERR_INVALID_PARAMETER;
    const size_t length = *size;
    /* The control register is the log switch itself. Turning the log on provides two pieces to
       read, and turning it on again provides two new ones. */
    if (isDevice && address == LOG_CONTROL_ADDRESS && length == 4) {
        if (write)
            memcpy(&device->logOn, buffer, 4), device->logPieces = device->logOn ? 2 : 0;
        else
            memcpy(buffer, &device->logOn, 4);
        return GC_ERR_SUCCESS;
    }
    if (isDevice && address == LOG_WINDOW_ADDRESS && length <= LOG_WINDOW_SIZE + 12)
        return write ? GC_ERR_SUCCESS : readLog(device, buffer, length);
    /* The description can be read but not written. The bounds are checked by subtraction, so no
       sum can wrap: with 100 bytes of file, 4 bytes at offset 96 pass and 4 at offset 97 do not. */
    if (address >= DESCRIPTION_ADDRESS) {
        if (write || address - DESCRIPTION_ADDRESS > module->descriptionSize ||
            length > module->descriptionSize - (address - DESCRIPTION_ADDRESS))
            return GC_ERR_INVALID_ADDRESS;
        memcpy(buffer, module->description + (address - DESCRIPTION_ADDRESS), length);
        return GC_ERR_SUCCESS;
    }
    /* The same form of check: at 0x3FC four bytes are left, so a 32-bit register there is the last
       one. */
    if (address > REGISTER_SPACE || length > REGISTER_SPACE - address)
        return GC_ERR_INVALID_ADDRESS;
    if (!write) {
        memcpy(buffer, module->registers + address, length);
        return GC_ERR_SUCCESS;
    }
    memcpy(module->registers + address, buffer, length);
    /* Width, height and pixel format lie below 0x10. Writing a width of 128 makes the payload 128
       * 48 * 8 / 8 = 6144 bytes at the first height and format. */
    if (isDevice && address < 0x10)
        updatePayloadSize(device);
    return GC_ERR_SUCCESS;
}

static GC_ERROR portFailure(const char* function, HANDLE_T handle)
{
    int isDevice;
    Device* device;
    /* Lets a test fail the accesses to cameras alone, under a name such as "GCReadPort:Device",
       while interface and stream ports go on working. Without failures the port is not even looked
       up. */
    if (g_failureCount > 0 && portOf(handle, &isDevice, &device) && isDevice) {
        char name[64];
        snprintf(name, sizeof name, "%s:Device", function);
        return failureOf(name);
    }
    return GC_ERR_SUCCESS;
}

static const char* portKind(HANDLE_T handle)
{
    /* Names the port for the journal. A handle that is not open gives "?", and so does a device
       handle where only remote ports reach the camera. */
    int isDevice;
    Device* device;
    if (interfaceOf(handle))
        return "IF";
    if (streamOf(handle))
        return "DS";
    return portOf(handle, &isDevice, &device) ? "DEV" : "?";
}

EXPORT GC_ERROR GCReadPort(HANDLE_T handle, uint64_t address, void* buffer, size_t* size)
{
    LOCKED_ENTRY("GCReadPort");
    if (result == GC_ERR_SUCCESS)
        result = portFailure("GCReadPort", handle);
#ifdef QXSIM_COAXPRESS
    /* cardRegister has the first look at the address. When it returns 1 it has put the outcome
       into `result`, so this branch has nothing left to do. */
    if (result == GC_ERR_SUCCESS && cardRegister(handle, address, buffer, size, 0, &result)) {
    } else
#endif
        if (result == GC_ERR_SUCCESS)
        result = accessPort(handle, address, buffer, size, 0, "GCReadPort");
    /* Reads of the log window are left out, as a consumer that polls the log would fill the
       journal with them. */
    if (g_journal && address != LOG_WINDOW_ADDRESS)
        journal("GCReadPort %s 0x%llx %zu -> %d", portKind(handle), (unsigned long long)address, size ? *size : 0,
                result);
    pthread_mutex_unlock(&g_lock);
    return result;
}

EXPORT GC_ERROR GCWritePort(HANDLE_T handle, uint64_t address, const void* buffer, size_t* size)
{
    LOCKED_ENTRY("GCWritePort");
    if (result == GC_ERR_SUCCESS)
        result = portFailure("GCWritePort", handle);
#ifdef QXSIM_COAXPRESS
    if (result == GC_ERR_SUCCESS && cardRegister(handle, address, (void*)buffer, size, 1, &result)) {
    } else
#endif
        if (result == GC_ERR_SUCCESS)
        result = accessPort(handle, address, (void*)buffer, size, 1, "GCWritePort");
    /* The first four bytes are journalled as a number in the host's order; a shorter write shows
       0. */
    uint32_t value = 0;
    if (buffer && size && *size >= 4)
        memcpy(&value, buffer, 4);
    const char* kind = portKind(handle);
    /* A stream register is journalled by name together with its interface's id, so that a test can
       tell which grabber was set up and how. Others appear by address. */
    if (strcmp(kind, "DS") == 0) {
        Stream* stream = streamOf(handle);
        journal("GCWritePort DS %s %s %u -> %d", stream->device->parent->id, streamRegisterName(address), value,
                result);
    } else {
        journal("GCWritePort %s 0x%llx %zu %u -> %d", kind, (unsigned long long)address, size ? *size : 0, value,
                result);
    }
    pthread_mutex_unlock(&g_lock);
    return result;
}

EXPORT GC_ERROR GCReadPortStacked(HANDLE_T handle, void* entries, size_t* count)
{
    (void)entries, (void)count;
    /* Refused after the usual entry, so such an attempt is still counted, can be held and can be
       made to fail otherwise. */
    LOCKED_ENTRY("GCReadPortStacked");
    if (result == GC_ERR_SUCCESS)
        result = GC_ERR_NOT_IMPLEMENTED;
    LEAVE("GCReadPortStacked %p -> %d", handle, result);
}

EXPORT GC_ERROR GCWritePortStacked(HANDLE_T handle, void* entries, size_t* count)
{
    (void)entries, (void)count;
    LOCKED_ENTRY("GCWritePortStacked");
    if (result == GC_ERR_SUCCESS)
        result = GC_ERR_NOT_IMPLEMENTED;
    LEAVE("GCWritePortStacked %p -> %d", handle, result);
}

EXPORT GC_ERROR GCGetPortURL(HANDLE_T handle, char* url, size_t* size)
{
    LOCKED_ENTRY("GCGetPortURL");
    int isDevice;
    Device* device;
    /* `isDevice` and `device` are filled in by portOf, which has to be given both places even when
       the answer needs only the module. */
    Module* module = result == GC_ERR_SUCCESS ? portOf(handle, &isDevice, &device) : NULL;
    if (result == GC_ERR_SUCCESS && !module)
        result = stale("GCGetPortURL", handle);
    if (result == GC_ERR_SUCCESS)
        result = size ? copyText(module->url, url, size) : GC_ERR_INVALID_PARAMETER;
    LEAVE("GCGetPortURL -> %d", result);
}

EXPORT GC_ERROR GCGetPortInfo(HANDLE_T handle, int32_t command, int32_t* type, void* buffer, size_t* size)
{
    LOCKED_ENTRY("GCGetPortInfo");
    int isDevice;
    Device* device;
    if (result == GC_ERR_SUCCESS && !portOf(handle, &isDevice, &device))
        result = stale("GCGetPortInfo", handle);
    /* One command is known here, and the others are told apart from a wrong handle by
       GC_ERR_NOT_IMPLEMENTED. */
    if (result == GC_ERR_SUCCESS)
        result = command == 1 ? copyString(g_vendor, type, buffer, size) : GC_ERR_NOT_IMPLEMENTED;
    LEAVE("GCGetPortInfo %d -> %d", command, result);
}

EXPORT GC_ERROR GCGetNumPortURLs(HANDLE_T handle, uint32_t* count)
{
    LOCKED_ENTRY("GCGetNumPortURLs");
    int isDevice;
    Device* device;
    if (result == GC_ERR_SUCCESS && !portOf(handle, &isDevice, &device))
        result = stale("GCGetNumPortURLs", handle);
    if (result == GC_ERR_SUCCESS && count)
        *count = 1;
    LEAVE("GCGetNumPortURLs %s -> %d", portKind(handle), result);
}

EXPORT GC_ERROR GCGetPortURLInfo(HANDLE_T handle, uint32_t index, int32_t command, int32_t* type, void* buffer,
                                 size_t* size)
{
    LOCKED_ENTRY("GCGetPortURLInfo");
    int isDevice;
    Device* device;
    Module* module = result == GC_ERR_SUCCESS ? portOf(handle, &isDevice, &device) : NULL;
    if (result == GC_ERR_SUCCESS && !module)
        result = stale("GCGetPortURLInfo", handle);
    /* A port has a single URL, so index 0 is the one that exists, as GCGetNumPortURLs tells.
       Command 0 gives the same text as GCGetPortURL. */
    if (result == GC_ERR_SUCCESS)
        result = index != 0     ? GC_ERR_INVALID_INDEX
                 : command == 0 ? copyString(module->url, type, buffer, size)
                                : GC_ERR_NOT_IMPLEMENTED;
    LEAVE("GCGetPortURLInfo %s %u %d -> %d", portKind(handle), index, command, result);
}

#ifdef QXSIM_COAXPRESS
/* ---------------------------------------------------------------- CoaXPress link events and card registers */

#define CARD_BLOCK 0x002E0000FFFE1000ull
#define CARD_BLOCK_SIZE 0x100u

/* Finds a device's link event by its type, live or not, since registering needs the closed ones
   too. A type that the device lacks gives NULL. */
static LinkEvent* linkOf(Device* device, int32_t type)
{
    for (int k = 0; k < 3; ++k) {
        if (device->links[k].type == type)
            return &device->links[k];
    }
    return NULL;
}

/* Finds an open link event by its handle. A stream's event gives NULL, upon which EventGetData
   goes on to look among those. */
static LinkEvent* linkEventOf(HANDLE_T handle)
{
    for (int i = 0; i < g_interfaceCount; ++i) {
        for (int d = 0; d < g_interfaces[i].deviceCount; ++d) {
            for (int k = 0; k < 3; ++k) {
                LinkEvent* event = &g_interfaces[i].devices[d].links[k];
                if (handle == &event->object)
                    return event->object.live ? event : NULL;
            }
        }
    }
    return NULL;
}

/* An event keeps no pointer to its device, so the owner is found by whose `links` array the
   address falls into. */
static Device* deviceOfLink(const LinkEvent* event)
{
    for (int i = 0; i < g_interfaceCount; ++i) {
        for (int d = 0; d < g_interfaces[i].deviceCount; ++d) {
            Device* device = &g_interfaces[i].devices[d];
            if (event >= device->links && event < device->links + 3)
                return device;
        }
    }
    return NULL;
}

/* Closes the event, drops what was pending and owes one abort. A waiter leaves on either sign, the
   cleared flag or the kill; without the broadcast it would sleep until its timeout. */
static void killLink(LinkEvent* event)
{
    event->object.live = 0;
    event->count = event->head = 0;
    ++event->kills;
    pthread_cond_broadcast(&event->changed);
}

/* The interface that a port, device or interface handle belongs to. */
static Interface* cardOf(HANDLE_T handle)
{
    Interface* interface = interfaceOf(handle);
    if (interface)
        return interface;
    /* A stream handle passes portOf but has no device there, so it gives NULL like an unknown
       handle. */
    int isDevice;
    Device* device;
    if (portOf(handle, &isDevice, &device) && device)
        return device->parent;
    return NULL;
}

/* The card's register block: 255 prepares, then the CRC error counters of links A to D at 0x10, 0x20, 0x30, 0x40. */
static int cardRegister(HANDLE_T handle, uint64_t address, void* buffer, size_t* size, int write, GC_ERROR* result)
{
    /* 0 means that the address is not the card's and the caller goes on; 1 means that `result`
       holds the answer, good or bad. */
    if (address < CARD_BLOCK || address >= CARD_BLOCK + CARD_BLOCK_SIZE)
        return 0;
    Interface* interface = cardOf(handle);
    if (!interface) {
        *result = stale(write ? "GCWritePort" : "GCReadPort", handle);
        return 1;
    }
    if (!size || *size != 4 || !buffer) {
        *result = GC_ERR_INVALID_PARAMETER;
        return 1;
    }
    const uint64_t offset = address - CARD_BLOCK;
    *result = GC_ERR_SUCCESS;
    /* A write is accepted and changes nothing, so the counters do not restart by it. */
    if (write)
        return 1;
    uint32_t value = 0;
    /* Offset 0x10 gives entry 0 and 0x40 entry 3. Another offset inside the block reads as 0. */
    if (offset >= 0x10 && offset <= 0x40 && offset % 0x10 == 0)
        value = interface->crcErrors[offset / 0x10 - 1];
    memcpy(buffer, &value, 4);
    return 1;
}

/* QW_ENTRY calls this, and with QXSIM_WITHOUT_EXTENSIONS that macro is gone; the attribute keeps
   the compiler quiet then. Interface and stream ports give NULL. */
__attribute__((unused)) static Device* deviceOfPort(HANDLE_T handle)
{
    int isDevice;
    Device* device;
    return portOf(handle, &isDevice, &device) && isDevice ? device : NULL;
}
#endif

/* ---------------------------------------------------------------- events */

EXPORT GC_ERROR GCRegisterEvent(HANDLE_T source, int32_t type, HANDLE_T* event)
{
    LOCKED_ENTRY("GCRegisterEvent");
#ifdef QXSIM_COAXPRESS
    /* A device as the source means a link event here; a stream handle falls through to the
       new-buffer event below. */
    Device* linkDevice = result == GC_ERR_SUCCESS ? deviceOf(source) : NULL;
    if (linkDevice) {
        LinkEvent* link = linkOf(linkDevice, type);
        if (!link)
            result = GC_ERR_NOT_IMPLEMENTED;
        else if (!event)
            result = GC_ERR_INVALID_PARAMETER;
        else {
            /* Registering again gives the same event, as the SDK does. */
            if (!link->object.live)
                link->count = link->head = link->kills = 0;
            link->object.live = 1;
            *event = &link->object;
        }
        LEAVE("GCRegisterEvent DEV %p %d -> %d", source, type, result);
    }
#endif
    Stream* stream = result == GC_ERR_SUCCESS ? streamOf(source) : NULL;
    /* An open device or interface is a valid source that lacks events, and gets another answer
       than a handle that is not open, which counts as stale. */
    if (result == GC_ERR_SUCCESS && !stream)
        result = deviceOf(source) || interfaceOf(source) ? GC_ERR_NOT_IMPLEMENTED : stale("GCRegisterEvent", source);
    if (result == GC_ERR_SUCCESS && type != 1)
        result = GC_ERR_NOT_IMPLEMENTED;
    if (result == GC_ERR_SUCCESS && stream->newBuffer.object.live)
        result = GC_ERR_RESOURCE_IN_USE;
    if (result == GC_ERR_SUCCESS && event) {
        /* The ring and the kills start empty, so an abort left from an earlier registration cannot
           end the first wait of this one. */
        stream->newBuffer.object.live = 1;
        stream->newBuffer.count = stream->newBuffer.head = stream->newBuffer.kills = 0;
        *event = &stream->newBuffer.object;
    }
    LEAVE("GCRegisterEvent %p %d -> %d", source, type, result);
}

EXPORT GC_ERROR GCUnregisterEvent(HANDLE_T source, int32_t type)
{
    LOCKED_ENTRY("GCUnregisterEvent");
#ifdef QXSIM_COAXPRESS
    Device* linkDevice = result == GC_ERR_SUCCESS ? deviceOf(source) : NULL;
    if (linkDevice) {
        LinkEvent* link = linkOf(linkDevice, type);
        if (!link || !link->object.live)
            result = GC_ERR_NOT_AVAILABLE;
        else
            killLink(link);
        LEAVE("GCUnregisterEvent DEV %p %d -> %d", source, type, result);
    }
#endif
    Stream* stream = result == GC_ERR_SUCCESS ? streamOf(source) : NULL;
    if (result == GC_ERR_SUCCESS && !stream)
        result = stale("GCUnregisterEvent", source);
    /* The new-buffer event, type 1, is the one a stream has; taking it away twice is refused. */
    if (result == GC_ERR_SUCCESS && (type != 1 || !stream->newBuffer.object.live))
        result = GC_ERR_NOT_AVAILABLE;
    if (result == GC_ERR_SUCCESS) {
        stream->newBuffer.object.live = 0;
        ++stream->newBuffer.kills; /* a waiter still inside EventGetData returns */
        pthread_cond_broadcast(&stream->newBuffer.changed);
    }
    LEAVE("GCUnregisterEvent %p %d -> %d", source, type, result);
}

/* Turns a time-out into a point on the monotonic clock, which a wait can go back to after a false
   wake-up without starting over. 1500 ms from x.7 s is 1 s and 1.2 s of nanoseconds, so one carry
   gives x + 2.2 s; the sum stays below two seconds, so one is enough. */
static void deadline(struct timespec* at, uint64_t milliseconds)
{
    clock_gettime(CLOCK_MONOTONIC, at);
    at->tv_sec += (time_t)(milliseconds / 1000);
    at->tv_nsec += (long)(milliseconds % 1000) * 1000000L;
    if (at->tv_nsec >= 1000000000L)
        at->tv_sec += 1, at->tv_nsec -= 1000000000L;
}

static void leaveEventWait(void)
{
    /* The last waiter to leave wakes endLayoutThreadsLocked, which must not let the conditions go
       before. g_lock is held, so the count is exact. */
    if (--g_eventWaiters == 0)
        pthread_cond_broadcast(&g_waitersLeft);
}

EXPORT GC_ERROR EventGetData(HANDLE_T handle, void* buffer, size_t* size, uint64_t timeout)
{
    LOCKED_ENTRY("EventGetData");
#ifdef QXSIM_COAXPRESS
    LinkEvent* link = result == GC_ERR_SUCCESS ? linkEventOf(handle) : NULL;
    if (link) {
        struct timespec until;
        /* An endless time-out becomes one hour here, so that a single timed wait serves both
           cases. */
        deadline(&until, timeout == UINT64_MAX ? 3600000u : timeout);
        ++g_eventWaiters;
        /* g_lock is free during the wait, so the state is looked at again after each wake-up: a
           broadcast reaches all waiters, and another one may have taken the event. */
        while (link->object.live && link->count == 0 && link->kills == 0) {
            if (pthread_cond_timedwait(&link->changed, &g_lock, &until) == ETIMEDOUT)
                break;
        }
        leaveEventWait();
        const size_t needed = link->type == 4001 ? 81u : link->type == 4003 ? 84u : 121u;
        /* An owed abort comes before an event that is waiting, and is used up by this call. */
        if (link->kills > 0) {
            --link->kills;
            result = GC_ERR_ABORT;
        } else if (!link->object.live) {
            result = GC_ERR_ABORT;
        } else if (link->count == 0) {
            result = GC_ERR_TIMEOUT;
        } else if (!buffer || !size || *size < needed) {
            /* The event stays pending when its record does not fit, so the consumer can ask again
               with a larger buffer. */
            result = GC_ERR_BUFFER_TOO_SMALL;
        } else {
            const int flag = link->pending[link->head];
            link->head = (link->head + 1) % 16;
            --link->count;
            /* The SDK's packed record: time stamp, device handle, and what the kind adds. */
            unsigned char* record = buffer;
            memset(record, 0, needed);
            const uint64_t stamp = 1000u + (uint64_t)link->type;
            /* The record carries the device's handle, by which a consumer with several cameras can
               tell whose link it was. */
            Device* device = deviceOfLink(link);
            const uint64_t owner = (uint64_t)(uintptr_t)&device->object;
            memcpy(record, &stamp, 8);
            memcpy(record + 8, &owner, 8);
            if (link->type == 4001)
                record[16] = (unsigned char)flag;
            /* Nine bytes are the eight characters and their terminator. */
            if (link->type == 4004)
                memcpy(record + 21, "CXP12_X1", 9);
            *size = needed;
        }
        LEAVE("EventGetData LINK %d -> %d", link->type, result);
    }
#endif
    Event* event = result == GC_ERR_SUCCESS ? eventOf(handle) : NULL;
    if (result == GC_ERR_SUCCESS && !event)
        result = stale("EventGetData", handle);
    /* Checked before the wait, so a buffer that is too small is refused at once and takes no frame
       out of the ring. */
    if (result == GC_ERR_SUCCESS && (!size || *size < 16 || !buffer))
        result = GC_ERR_BUFFER_TOO_SMALL;
    Buffer* delivered = NULL;
    if (result == GC_ERR_SUCCESS) {
        struct timespec until;
        const int forever = timeout == UINT64_MAX;
        if (!forever)
            deadline(&until, timeout);
        ++g_eventWaiters;
        /* Three things end the wait besides the time-out: a filled buffer, a kill, or the event
           being unregistered. The loop guards against false wake-ups and against another waiter
           having been quicker. */
        while (event->object.live && event->count == 0 && event->kills == 0) {
            const int waited = forever ? pthread_cond_wait(&event->changed, &g_lock)
                                       : pthread_cond_timedwait(&event->changed, &g_lock, &until);
            if (waited == ETIMEDOUT)
                break;
        }
        leaveEventWait();
        /* Decided by the state, not by why the wait ended: a buffer that arrives just as the time
           runs out is still delivered. A kill goes before a waiting buffer, which stays in the
           ring for the next call. */
        if (event->kills > 0) {
            --event->kills;
            result = GC_ERR_ABORT;
        } else if (!event->object.live) {
            result = GC_ERR_ABORT;
        } else if (event->count == 0) {
            result = GC_ERR_TIMEOUT;
        } else {
            delivered = event->ring[event->head];
            event->head = (event->head + 1) % MAX_BUFFERS;
            --event->count;
            /* Out of both queues now, the buffer belongs to the consumer, who may queue it again
               or revoke it. */
            delivered->queued = 0;
            /* The new-buffer record is two pointers, the buffer's handle and the user pointer
               given when it was announced: 16 bytes with 64-bit pointers. */
            void* data[2] = {delivered, delivered->userPointer};
            memcpy(buffer, data, 16);
            *size = 16;
        }
    }
    /* Only failures are journalled, as a line for each frame would drown the rest. */
    if (g_journal && result != GC_ERR_SUCCESS)
        journal("EventGetData %p -> %d", handle, result);
    pthread_mutex_unlock(&g_lock);
    return result;
}

EXPORT GC_ERROR EventGetDataInfo(HANDLE_T handle, const void* in, size_t inSize, int32_t command, int32_t* type,
                                 void* out, size_t* outSize)
{
    (void)in, (void)inSize, (void)type, (void)out, (void)outSize;
    LOCKED_ENTRY("EventGetDataInfo");
    /* The new-buffer data is read directly as two pointers, and this call offers no other way to
       take it apart. */
    if (result == GC_ERR_SUCCESS)
        result = GC_ERR_NOT_IMPLEMENTED;
    LEAVE("EventGetDataInfo %p %d -> %d", handle, command, result);
}

EXPORT GC_ERROR EventGetInfo(HANDLE_T handle, int32_t command, int32_t* type, void* buffer, size_t* size)
{
    LOCKED_ENTRY("EventGetInfo");
    Event* event = result == GC_ERR_SUCCESS ? eventOf(handle) : NULL;
    if (result == GC_ERR_SUCCESS && !event)
        result = stale("EventGetInfo", handle);
    if (result == GC_ERR_SUCCESS) {
        /* Command 1 tells how many filled buffers wait. 16 is the size of the record that
           EventGetData writes. */
        size_t value = command == 1 ? (size_t)event->count : command == 0 ? 1u : 16u;
        result = copyValue(&value, sizeof value, INFO_SIZET, type, buffer, size);
    }
    LEAVE("EventGetInfo %d -> %d", command, result);
}

EXPORT GC_ERROR EventFlush(HANDLE_T handle)
{
    LOCKED_ENTRY("EventFlush");
    Event* event = result == GC_ERR_SUCCESS ? eventOf(handle) : NULL;
    if (result == GC_ERR_SUCCESS && !event)
        result = stale("EventFlush", handle);
    if (result == GC_ERR_SUCCESS) {
        /* The filled buffers leave the output queue but stay announced; being in no queue, they
           can be queued again. Frames they held are lost to the consumer. */
        for (int i = 0; i < event->count; ++i)
            event->ring[(event->head + i) % MAX_BUFFERS]->queued = 0;
        event->count = event->head = 0;
    }
    LEAVE("EventFlush -> %d", result);
}

#ifndef QXSIM_WITHOUT_EVENT_KILL
EXPORT GC_ERROR EventKill(HANDLE_T handle)
{
    LOCKED_ENTRY("EventKill");
    Event* event = result == GC_ERR_SUCCESS ? eventOf(handle) : NULL;
    if (result == GC_ERR_SUCCESS && !event)
        result = stale("EventKill", handle);
    if (result == GC_ERR_SUCCESS) {
        /* The kill is kept until a call takes it: with nobody waiting, the next EventGetData is
           aborted at once. The broadcast wakes all waiters, but one kill ends one of them and the
           others wait on. */
        ++event->kills;
        pthread_cond_broadcast(&event->changed);
    }
    LEAVE("EventKill %p -> %d", handle, result);
}
#endif

/* ---------------------------------------------------------------- streams and buffers */

static void fillFrame(Stream* stream, Buffer* buffer)
{
    /* Settles what is told about the next frame from the camera's registers as they are now, so a
       new width counts from the next frame. Both locks are held, as the record is read by
       DSGetBufferInfo. */
    const uint8_t* r = stream->device->module.registers;
    const uint32_t width = get32At(r, 0x0), height = get32At(r, 0x4), format = get32At(r, 0x8);
    const size_t rowBytes = (size_t)width * bitsPerPixel(format) / 8u;
    const size_t payload = rowBytes * height;
    const int shape = g_shapeCount > 0 ? g_shapes[g_shapeHead] : SimFrameNormal;
    /* The shape is used up by this frame, whatever becomes of the frame afterwards. */
    if (g_shapeCount > 0)
        g_shapeHead = (g_shapeHead + 1) % MAX_SHAPES, --g_shapeCount;

    buffer->frameId = g_nextFrameId++;
    /* Worked out from the number instead of a clock, so a test can foretell it: frame 1 has the
       time stamp 1000017. */
    buffer->timestampNs = buffer->frameId * 1000000u + 17u;
    buffer->width = width;
    /* A grabber set to join two zones of the camera (its stream port's DeviceTapGeometry) tells the lines of one. */
    buffer->height = get32At(stream->module.registers, 0xC) == 1 ? height / 2 : height;
    buffer->pixelFormat = format;
    buffer->payloadType = 1;
    buffer->incomplete = 0;
    /* A frame larger than its buffer is cut to the buffer's size and marked incomplete: 6144 bytes
       into a buffer of 3072 fill 3072. */
    const size_t filled = payload < buffer->size ? payload : buffer->size;
    buffer->rowBytes = rowBytes;
    buffer->sizeFilled = filled;
    /* Set before the shapes are applied, and left alone by them: a shape changes what is told, not
       how much is painted, so even a size beyond the buffer leads to no write beyond it. */
    buffer->painted = filled;
    if (payload > buffer->size)
        buffer->incomplete = 1;

    switch (shape) {
    /* A payload of 3072 bytes is told as 2072; one of 1000 or less as 0, so the subtraction cannot
       wrap. */
    case SimFrameShort: buffer->sizeFilled = payload > 1000 ? payload - 1000 : 0; break;
    case SimFrameOversized:
        buffer->sizeFilled = 0;
        /* More lines than the buffer can hold: 3072 bytes of 64-byte lines give 48 + 10 = 58. A
           line length of 0 is replaced to keep the division possible. */
        buffer->height = buffer->size / (rowBytes ? rowBytes : 1) + 10;
        break;
    case SimFrameIncomplete: buffer->incomplete = 1; break;
    case SimFrameFilledZero: buffer->sizeFilled = 0; break;
    case SimFrameGeometryZero: buffer->width = buffer->height = buffer->pixelFormat = 0; break;
    case SimFrameFilledBeyondBuffer: buffer->sizeFilled = buffer->size + 4096; break;
    case SimFrameOverfilled:
        buffer->sizeFilled = buffer->size;
        /* The bytes told are more than the lines told account for. */
        buffer->height /= 2;
        break;
    case SimFrameNoGeometry:
        buffer->sizeFilled = 0;
        buffer->width = buffer->height = 0;
        buffer->pixelFormat = 0;
        break;
    case SimFrameChunk:
        /* The payload type changes in any case, but the extra 16 bytes are told only if the buffer
           has room for them. paintFrame sees by the size told whether to write them. */
        buffer->payloadType = 4;
        if (filled + 16 <= buffer->size)
            buffer->sizeFilled = filled + 16;
        break;
    default: break;
    }
    /* Applied last, so the loose mode overrides what a shape has said about size and geometry. The
       payload type and the incomplete flag stay. */
    if (g_loose) {
        buffer->sizeFilled = 0;
        buffer->width = buffer->height = 0;
        buffer->pixelFormat = 0;
    }
}

/* The picture, written while no lock is held: the buffer is in no queue meanwhile. */
static void paintFrame(Buffer* buffer)
{
    /* A line length of 0 would never move `start` on, so it counts as 1. */
    const size_t rowBytes = buffer->rowBytes ? buffer->rowBytes : 1;
    for (size_t start = 0, y = 0; start < buffer->painted; start += rowBytes, ++y) {
        uint8_t* row = buffer->base + start;
        /* The last line may be cut when the buffer ends inside it. */
        const size_t length = buffer->painted - start < rowBytes ? buffer->painted - start : rowBytes;
        const uint8_t first = SimProducer_pixel(buffer->frameId, 0, (uint32_t)y);
        for (size_t x = 0; x < length; ++x)
            row[x] = (uint8_t)(first + x);
    }
    /* True only where fillFrame found 16 spare bytes; then 8 bytes of chunk data and 8 of trailer
       follow the picture. */
    if (buffer->payloadType == 4 && buffer->sizeFilled == buffer->painted + 16) {
        memset(buffer->base + buffer->painted, 0xAB, 8);
        const uint8_t trailer[8] = {0, 0, 0, 0x42, 0, 0, 0, 8};
        memcpy(buffer->base + buffer->painted + 8, trailer, 8);
    }
}

/* The body of the acquisition thread. It holds g_lock except while it waits and while it paints,
   and looks at the stream anew after each of these. It ends when a stop is asked for or the frames
   asked for are delivered. */
static void* acquisitionLoop(void* argument)
{
    Stream* stream = argument;
    pthread_mutex_lock(&g_lock);
    while (!stream->stopRequested) {
        /* Without an empty buffer or without a registered event there is nowhere to put a frame,
           so none is made and no frame number is used up. */
        if (stream->inputCount == 0 || !stream->newBuffer.object.live) {
            pthread_cond_wait(&stream->wake, &g_lock);
            continue;
        }
        if (g_intervalUs > 0) {
            struct timespec until;
            clock_gettime(CLOCK_MONOTONIC, &until);
            until.tv_nsec += (long)g_intervalUs * 1000L;
            /* A loop rather than one carry, as the interval may be longer than a second: 2500000
               microseconds need two. */
            while (until.tv_nsec >= 1000000000L)
                until.tv_sec += 1, until.tv_nsec -= 1000000000L;
            /* A timed wait instead of a sleep, so a stop ends it early. Queueing a buffer signals
               the same condition, so the wait goes on until its time has really passed. */
            while (!stream->stopRequested && pthread_cond_timedwait(&stream->wake, &g_lock, &until) != ETIMEDOUT) {
            }
            /* The input queue may have been flushed during the wait, so it is checked again before
               its head is taken. */
            if (stream->stopRequested || stream->inputCount == 0)
                continue;
        }
        Buffer* buffer = stream->input[stream->inputHead];
        stream->inputHead = (stream->inputHead + 1) % MAX_BUFFERS;
        --stream->inputCount;
        lockBuffers();
        fillFrame(stream, buffer);
        unlockBuffers();
        buffer->queued = 3; /* being filled: neither queued again nor revoked */
        /* Painting takes the longest, and consumers' calls go on meanwhile. The memory cannot go
           away: queued is 3, so a revoke is refused, and closing the stream joins this thread
           first. */
        pthread_mutex_unlock(&g_lock);
        paintFrame(buffer);
        pthread_mutex_lock(&g_lock);
        Event* event = &stream->newBuffer;
        buffer->queued = 2;
        /* Appended behind the frames that wait already, so buffers are delivered in the order of
           their frame numbers. */
        event->ring[(event->head + event->count) % MAX_BUFFERS] = buffer;
        ++event->count;
        ++g_framesDelivered;
        pthread_cond_broadcast(&event->changed);
        /* After the last frame the thread ends by itself, but `acquiring` and `threadRunning` stay
           set until a stop has joined it. */
        if (stream->toAcquire != UINT64_MAX && --stream->toAcquire == 0)
            break;
    }
    pthread_mutex_unlock(&g_lock);
    return NULL;
}

/* Ends the acquisition thread; g_lock is held on entry and on return, but not while the thread is joined. A second
 * stop, or a pull-out, that comes during the join waits for it: the stream stays as it is until the thread has gone. */
static void stopStreamLocked(Stream* stream)
{
    if (stream->joining) {
        while (stream->joining)
            pthread_cond_wait(&g_joined, &g_lock);
        return;
    }
    /* `threadRunning` also covers a thread that has reached its number of frames: it has ended but
       still needs joining. Without a thread there is nothing to do, so callers need not check. */
    if (!stream->threadRunning)
        return;
    /* Set under g_lock and followed by a signal, so the thread cannot miss it between its test and
       its wait. */
    stream->stopRequested = 1;
    stream->joining = 1;
    pthread_cond_broadcast(&stream->wake);
    pthread_t thread = stream->thread;
    /* The thread needs g_lock to finish its frame and see the request, so joining with the lock
       held would never end. What g_lock guards may have changed when this function returns. */
    pthread_mutex_unlock(&g_lock);
    pthread_join(thread, NULL);
    pthread_mutex_lock(&g_lock);
    stream->threadRunning = 0;
    stream->joining = 0;
    /* Cleared after the join, so that a new start is refused until the old thread has gone. */
    stream->acquiring = 0;
    pthread_cond_broadcast(&g_joined);
}

/* Puts memory into the first free slot, whose address becomes the handle; a slot that was revoked
   is used again, and its old handle then means the new buffer. On failure the memory stays with
   the caller. */
static GC_ERROR announce(Stream* stream, uint8_t* memory, size_t size, int owns, void* user, HANDLE_T* handle)
{
    for (int b = 0; b < MAX_BUFFERS; ++b) {
        Buffer* buffer = &stream->buffers[b];
        if (buffer->object.live)
            continue;
        lockBuffers();
        memset(buffer, 0, sizeof *buffer);
        buffer->object.kind = KindBUFFER;
        buffer->object.live = 1;
        buffer->stream = stream;
        buffer->base = memory;
        buffer->size = size;
        buffer->ownsMemory = owns;
        buffer->userPointer = user;
        unlockBuffers();
        if (handle)
            *handle = buffer;
        return GC_ERR_SUCCESS;
    }
    /* All 256 slots are taken. */
    return GC_ERR_RESOURCE_IN_USE;
}

EXPORT GC_ERROR DSAnnounceBuffer(HANDLE_T handle, void* memory, size_t size, void* user, HANDLE_T* buffer)
{
    LOCKED_ENTRY("DSAnnounceBuffer");
    Stream* stream = result == GC_ERR_SUCCESS ? streamOf(handle) : NULL;
    if (result == GC_ERR_SUCCESS && !stream)
        result = stale("DSAnnounceBuffer", handle);
    /* The consumer's own memory is announced with `owns` 0, so it is not freed here but given back
       on revoking. */
    if (result == GC_ERR_SUCCESS)
        result = !memory || size == 0 ? GC_ERR_INVALID_PARAMETER : announce(stream, memory, size, 0, user, buffer);
    LEAVE("DSAnnounceBuffer %p %zu -> %d", handle, size, result);
}

EXPORT GC_ERROR DSAllocAndAnnounceBuffer(HANDLE_T handle, size_t size, void* user, HANDLE_T* buffer)
{
    LOCKED_ENTRY("DSAllocAndAnnounceBuffer");
    Stream* stream = result == GC_ERR_SUCCESS ? streamOf(handle) : NULL;
    if (result == GC_ERR_SUCCESS && !stream)
        result = stale("DSAllocAndAnnounceBuffer", handle);
    if (result == GC_ERR_SUCCESS && size == 0)
        result = GC_ERR_INVALID_PARAMETER;
    if (result == GC_ERR_SUCCESS) {
        /* aligned_alloc is given a multiple of the alignment: 3073 bytes are rounded up to 3136.
           The buffer still tells the size asked for. */
        uint8_t* memory = aligned_alloc(64, (size + 63) / 64 * 64);
        result = memory ? announce(stream, memory, size, 1, user, buffer) : GC_ERR_OUT_OF_MEMORY;
        /* Reached with memory in hand when no slot was free; free accepts the null pointer of a
           failed allocation. */
        if (result != GC_ERR_SUCCESS)
            free(memory);
    }
    LEAVE("DSAllocAndAnnounceBuffer %p %zu -> %d buffer=%p", handle, size, result, buffer ? *buffer : NULL);
}

EXPORT GC_ERROR DSRevokeBuffer(HANDLE_T handle, HANDLE_T bufferHandle, void** memory, void** user)
{
    LOCKED_ENTRY("DSRevokeBuffer");
    Stream* stream = result == GC_ERR_SUCCESS ? streamOf(handle) : NULL;
    Buffer* buffer = stream ? bufferOf(stream, bufferHandle) : NULL;
    if (result == GC_ERR_SUCCESS && !buffer)
        result = stale("DSRevokeBuffer", bufferHandle);
    if (result == GC_ERR_SUCCESS && buffer->queued)
        result = GC_ERR_RESOURCE_IN_USE; /* the standard revokes only buffers that are in no queue */
    if (result == GC_ERR_SUCCESS) {
        /* Memory of the producer's own is about to be freed, so the consumer is told NULL instead
           of an address it could use. */
        if (memory)
            *memory = buffer->ownsMemory ? NULL : buffer->base;
        if (user)
            *user = buffer->userPointer;
        /* Freeing and clearing happen under g_bufferLock, so a buffer question sees the buffer
           either whole or gone. */
        lockBuffers();
        if (buffer->ownsMemory)
            freeMemory(buffer);
        memset(buffer, 0, sizeof *buffer);
        unlockBuffers();
    }
    LEAVE("DSRevokeBuffer %p %p -> %d", handle, bufferHandle, result);
}

EXPORT GC_ERROR DSQueueBuffer(HANDLE_T handle, HANDLE_T bufferHandle)
{
    LOCKED_ENTRY("DSQueueBuffer");
    Stream* stream = result == GC_ERR_SUCCESS ? streamOf(handle) : NULL;
    Buffer* buffer = stream ? bufferOf(stream, bufferHandle) : NULL;
    if (result == GC_ERR_SUCCESS && !buffer)
        result = stale("DSQueueBuffer", bufferHandle);
    /* Refused in either queue and while being filled. This is what keeps a buffer in one place at
       a time, and the rings from overflowing. */
    if (result == GC_ERR_SUCCESS && buffer->queued)
        result = GC_ERR_RESOURCE_IN_USE;
    if (result == GC_ERR_SUCCESS) {
        buffer->queued = 1;
        stream->input[(stream->inputHead + stream->inputCount) % MAX_BUFFERS] = buffer;
        ++stream->inputCount;
        /* The acquisition thread may be waiting for a buffer. */
        pthread_cond_broadcast(&stream->wake);
    }
    /* During an acquisition this is called for each frame, so successful calls are then left out
       of the journal. */
    if (g_journal && (result != GC_ERR_SUCCESS || !stream || !stream->acquiring))
        journal("DSQueueBuffer %p %p -> %d", handle, bufferHandle, result);
    pthread_mutex_unlock(&g_lock);
    return result;
}

EXPORT GC_ERROR DSFlushQueue(HANDLE_T handle, int32_t operation)
{
    LOCKED_ENTRY("DSFlushQueue");
    Stream* stream = result == GC_ERR_SUCCESS ? streamOf(handle) : NULL;
    if (result == GC_ERR_SUCCESS && !stream)
        result = stale("DSFlushQueue", handle);
    if (result == GC_ERR_SUCCESS) {
        Event* event = &stream->newBuffer;
        /* Discarding takes buffers out of their queue but leaves them announced, with `queued` at
           0, which is what a later revoke needs. */
        if (operation == 1 || operation == 4) { /* OUTPUT_DISCARD, ALL_DISCARD */
            for (int i = 0; i < event->count; ++i)
                event->ring[(event->head + i) % MAX_BUFFERS]->queued = 0;
            event->count = event->head = 0;
        }
        if (operation == 4) {
            for (int i = 0; i < stream->inputCount; ++i)
                stream->input[(stream->inputHead + i) % MAX_BUFFERS]->queued = 0;
            stream->inputCount = stream->inputHead = 0;
        }
        if (operation == 2 || operation == 3) { /* ALL_TO_INPUT, UNQUEUED_TO_INPUT */
            /* Buffers in no queue enter in the order of their slots, not in the order in which the
               consumer got them. One that is being filled has queued 3 and stays out. */
            for (int b = 0; b < MAX_BUFFERS; ++b) {
                Buffer* buffer = &stream->buffers[b];
                if (buffer->object.live && buffer->queued == 0) {
                    buffer->queued = 1;
                    stream->input[(stream->inputHead + stream->inputCount++) % MAX_BUFFERS] = buffer;
                }
            }
        }
        pthread_cond_broadcast(&stream->wake);
    }
    LEAVE("DSFlushQueue %p %d -> %d", handle, operation, result);
}

EXPORT GC_ERROR DSStartAcquisition(HANDLE_T handle, int32_t flags, uint64_t count)
{
    LOCKED_ENTRY("DSStartAcquisition");
    Stream* stream = result == GC_ERR_SUCCESS ? streamOf(handle) : NULL;
    if (result == GC_ERR_SUCCESS && !stream)
        result = stale("DSStartAcquisition", handle);
    /* `acquiring` outlives a run with a fixed number of frames, so even such a run has to be
       stopped before the next start. */
    if (result == GC_ERR_SUCCESS && stream->acquiring)
        result = GC_ERR_RESOURCE_IN_USE;
    if (result == GC_ERR_SUCCESS) {
        stream->acquiring = 1;
        stream->stopRequested = 0;
        /* 0 is taken as no limit, the same as UINT64_MAX. */
        stream->toAcquire = count == 0 ? UINT64_MAX : count;
        /* g_lock is held while the thread is made, and the thread starts by taking it, so it
           cannot run before `thread` and `threadRunning` are set. */
        if (pthread_create(&stream->thread, NULL, acquisitionLoop, stream) == 0)
            stream->threadRunning = 1;
        else
            stream->acquiring = 0, result = GC_ERR_ERROR;
    }
    LEAVE("DSStartAcquisition %p %d %llu -> %d", handle, flags, (unsigned long long)count, result);
}

EXPORT GC_ERROR DSStopAcquisition(HANDLE_T handle, int32_t flags)
{
    LOCKED_ENTRY("DSStopAcquisition");
    Stream* stream = result == GC_ERR_SUCCESS ? streamOf(handle) : NULL;
    if (result == GC_ERR_SUCCESS && !stream)
        result = stale("DSStopAcquisition", handle);
    /* Stopping a stream that does not acquire is an error to the consumer, although
       stopStreamLocked itself would accept it. */
    if (result == GC_ERR_SUCCESS && !stream->acquiring)
        result = GC_ERR_RESOURCE_IN_USE;
    if (result == GC_ERR_SUCCESS)
        stopStreamLocked(stream);
    LEAVE("DSStopAcquisition %p %d -> %d", handle, flags, result);
}

EXPORT GC_ERROR DSGetInfo(HANDLE_T handle, int32_t command, int32_t* type, void* buffer, size_t* size)
{
    LOCKED_ENTRY("DSGetInfo");
    Stream* stream = result == GC_ERR_SUCCESS ? streamOf(handle) : NULL;
    if (result == GC_ERR_SUCCESS && !stream)
        result = stale("DSGetInfo", handle);
    if (result == GC_ERR_SUCCESS) {
        /* The payload size comes from the camera's register 0x18 as it is now, so a consumer has
           to ask again after changing the geometry. */
        size_t value = command == 7 ? get32At(stream->device->module.registers, 0x18) : 0u;
        result =
            command == 7 ? copyValue(&value, sizeof value, INFO_SIZET, type, buffer, size) : GC_ERR_NOT_IMPLEMENTED;
    }
    LEAVE("DSGetInfo %p %d -> %d", handle, command, result);
}

EXPORT GC_ERROR DSGetBufferID(HANDLE_T handle, uint32_t index, HANDLE_T* buffer)
{
    LOCKED_ENTRY("DSGetBufferID");
    Stream* stream = result == GC_ERR_SUCCESS ? streamOf(handle) : NULL;
    if (result == GC_ERR_SUCCESS && !stream)
        result = stale("DSGetBufferID", handle);
    if (result == GC_ERR_SUCCESS) {
        result = GC_ERR_INVALID_INDEX;
        uint32_t seen = 0;
        for (int b = 0; b < MAX_BUFFERS; ++b) {
            /* The index counts live buffers, not slots: with slots 0 and 2 live, index 1 is slot
               2. Revoking a buffer therefore shifts the indices after it. `seen` moves on only for
               live ones. */
            if (stream->buffers[b].object.live && seen++ == index) {
                if (buffer)
                    *buffer = &stream->buffers[b];
                result = GC_ERR_SUCCESS;
                break;
            }
        }
    }
    LEAVE("DSGetBufferID %p %u -> %d", handle, index, result);
}

EXPORT GC_ERROR DSClose(HANDLE_T handle)
{
    LOCKED_ENTRY("DSClose");
    Stream* stream = result == GC_ERR_SUCCESS ? streamOf(handle) : NULL;
    if (result == GC_ERR_SUCCESS && !stream)
        result = stale("DSClose", handle);
    /* Works during an acquisition too, as closing stops the thread first. */
    if (result == GC_ERR_SUCCESS)
        closeStreamLocked(stream);
    LEAVE("DSClose %p -> %d", handle, result);
}

/* Each command gives a value and its type: a size_t, a 64-bit number, a pointer or a flag. */
static GC_ERROR answerBufferInfo(const Buffer* buffer, int32_t command, int32_t* type, void* out, size_t* size)
{
    /* The value is gathered in 64 bits with its width and type beside it, and copied once at the
       end. The caller holds the lock that guards the record. */
    uint64_t value = 0;
    size_t width = sizeof(size_t);
    int32_t kind = INFO_SIZET;
    switch (command) {
    case 0: value = (uintptr_t)buffer->base, kind = INFO_PTR; break;
    case 1: value = buffer->size; break;
    case 2: value = (uintptr_t)buffer->userPointer, kind = INFO_PTR; break;
    case 7: value = (uint64_t)buffer->incomplete, width = 1, kind = INFO_BOOL8; break;
    /* Both commands are answered with the size told for the frame, which a shape may have changed. */
    case 9:
    case 27: value = buffer->sizeFilled; break;
    case 10: value = buffer->width; break;
    case 11: value = buffer->height; break;
    case 14:
    case 15: value = 0; break;
    case 16: value = buffer->frameId, width = 8, kind = INFO_UINT64; break;
    case 19: value = buffer->payloadType; break;
    case 20: value = buffer->pixelFormat, width = 8, kind = INFO_UINT64; break;
    case 28: value = buffer->timestampNs, width = 8, kind = INFO_UINT64; break;
    default: return GC_ERR_NOT_IMPLEMENTED;
    }
    /* The copy takes the first `width` bytes of the 64-bit value. For the one-byte flag that is
       its lowest byte on a little-endian host. */
    return copyValue(&value, width, kind, type, out, size);
}

/* The stream whose handle this is, found from the address alone: the streams lie in g_interfaces. */
static Stream* streamAt(HANDLE_T handle)
{
    /* Pure address arithmetic: nothing is read, so it needs no lock and accepts any pointer. The
       remainder by sizeof(Interface) gives the place inside an interface, and the same step again
       the device. */
    const uintptr_t at = (uintptr_t)handle, first = (uintptr_t)g_interfaces;
    if (at < first || at >= first + sizeof g_interfaces)
        return NULL;
    const size_t inInterface = (at - first) % sizeof(Interface);
    if (inInterface < offsetof(Interface, devices))
        return NULL;
    const size_t inDevices = inInterface - offsetof(Interface, devices);
    const size_t device = inDevices / sizeof(Device);
    /* The address has to be exactly that of a stream's handle; one inside another member gives
       NULL. The first test refuses padding behind the last device. */
    if (device >= MAX_DEVICES || inDevices % sizeof(Device) != offsetof(Device, stream) + offsetof(Stream, object))
        return NULL;
    return &g_interfaces[(at - first) / sizeof(Interface)].devices[device].stream;
}

/* Answers from the buffer's own record under g_bufferLock, as a producer keeps its acquisition lock off the questions
 * that a consumer asks of every buffer. A handle that is not live, or an injected failure, takes the locked road. */
static int answeredWithoutLock(HANDLE_T handle, HANDLE_T bufferHandle, int32_t command, int32_t* type, void* out,
                               size_t* size, GC_ERROR* result)
{
    Stream* stream = streamAt(handle);
    if (!stream)
        return 0;
    lockBuffers();
    /* Both live flags are read under the lock that their writers hold, so the buffer cannot be
       revoked while it is being answered. After GCCloseLib the flags are clear, and the locked
       road then reports that the library is not initialised. */
    const Buffer* buffer = !g_bufferInfoLocked && stream->object.live ? bufferOf(stream, bufferHandle) : NULL;
    if (buffer) {
        ++g_bufferInfoCalls;
        *result = answerBufferInfo(buffer, command, type, out, size);
    }
    unlockBuffers();
    /* The result tells whether an answer was given, not whether it was a success: an unknown
       command counts as answered, with its error. */
    return buffer != NULL;
}

/* Kept out of line, so that the question asked of every buffer saves and restores no more than it uses. */
static GC_ERROR __attribute__((noinline))
bufferInfoLocked(HANDLE_T handle, HANDLE_T bufferHandle, int32_t command, int32_t* type, void* out, size_t* size)
{
    LOCKED_ENTRY("DSGetBufferInfo");
    /* Looks both handles up again under g_lock, as the quick road gives no reason for refusing,
       and it is here that stale handles are counted. */
    Stream* stream = result == GC_ERR_SUCCESS ? streamOf(handle) : NULL;
    Buffer* buffer = stream ? bufferOf(stream, bufferHandle) : NULL;
    if (result == GC_ERR_SUCCESS && !buffer)
        result = stale("DSGetBufferInfo", bufferHandle);
    if (result == GC_ERR_SUCCESS && g_failureCount > 0) {
        char name[48];
        /* A failure can be aimed at one command: "DSGetBufferInfo:7" strikes that question alone.
           The plain name was already looked at on entry. */
        snprintf(name, sizeof name, "DSGetBufferInfo:%d", command);
        result = failureOf(name);
    }
    if (result == GC_ERR_SUCCESS)
        result = answerBufferInfo(buffer, command, type, out, size);
    pthread_mutex_unlock(&g_lock);
    return result;
}

EXPORT GC_ERROR DSGetBufferInfo(HANDLE_T handle, HANDLE_T bufferHandle, int32_t command, int32_t* type, void* out,
                                size_t* size)
{
    GC_ERROR answer = GC_ERR_SUCCESS;
    if (answeredWithoutLock(handle, bufferHandle, command, type, out, size, &answer))
        return answer;
    return bufferInfoLocked(handle, bufferHandle, command, type, out, size);
}

EXPORT GC_ERROR DSGetBufferChunkData(HANDLE_T handle, HANDLE_T buffer, void* chunks, size_t* count)
{
    (void)buffer, (void)chunks, (void)count;
    LOCKED_ENTRY("DSGetBufferChunkData");
    if (result == GC_ERR_SUCCESS)
        result = GC_ERR_NOT_IMPLEMENTED;
    LEAVE("DSGetBufferChunkData %p -> %d", handle, result);
}

EXPORT GC_ERROR DSGetParentDev(HANDLE_T handle, HANDLE_T* device)
{
    LOCKED_ENTRY("DSGetParentDev");
    Stream* stream = result == GC_ERR_SUCCESS ? streamOf(handle) : NULL;
    if (result == GC_ERR_SUCCESS && !stream)
        result = stale("DSGetParentDev", handle);
    if (result == GC_ERR_SUCCESS && device)
        *device = &stream->device->object;
    LEAVE("DSGetParentDev -> %d", result);
}

EXPORT GC_ERROR DSGetNumBufferParts(HANDLE_T handle, HANDLE_T buffer, uint32_t* count)
{
    (void)buffer;
    LOCKED_ENTRY("DSGetNumBufferParts");
    /* Buffers here have no parts, and a consumer then goes by the buffer's own information. */
    if (result == GC_ERR_SUCCESS && count)
        *count = 0;
    LEAVE("DSGetNumBufferParts %p -> %d", handle, result);
}

EXPORT GC_ERROR DSGetBufferPartInfo(HANDLE_T handle, HANDLE_T buffer, uint32_t part, int32_t command, int32_t* type,
                                    void* out, size_t* size)
{
    (void)buffer, (void)part, (void)type, (void)out, (void)size;
    LOCKED_ENTRY("DSGetBufferPartInfo");
    if (result == GC_ERR_SUCCESS)
        result = GC_ERR_NOT_IMPLEMENTED;
    LEAVE("DSGetBufferPartInfo %p %d -> %d", handle, command, result);
}

/* What the producer holds goes with it when it is unloaded. */
__attribute__((destructor)) static void unload(void)
{
    /* The library's code is about to be unmapped, so its acquisition threads have to end before
       that; releaseLayout joins them. The journal is closed last, after the calls that could still
       write to it. */
    pthread_mutex_lock(&g_lock);
    releaseLayout();
    if (g_journal)
        fclose(g_journal);
    g_journal = NULL;
    pthread_mutex_unlock(&g_lock);
}

/* ---------------------------------------------------------------- controls */

/* Failures, counters, frame shapes and modes, as at the start. */
static void releaseHeldCallLocked(void)
{
    /* Clearing the name also cancels a hold that no call has run into yet. */
    g_holdFunction[0] = '\0';
    g_holding = 0;
    pthread_cond_broadcast(&g_holdChanged);
}

/* The caller holds g_lock. Handles and layout are not touched, so this serves both a full reset
   and a mere restoring of the devices. */
static void forgetCountsLocked(void)
{
    g_failureCount = 0;
    releaseHeldCallLocked();
    /* These two belong to g_bufferLock, as the buffer question reads and counts without g_lock. */
    lockBuffers();
    g_bufferInfoLocked = 0;
    g_bufferInfoCalls = 0;
    unlockBuffers();
    g_stale = 0;
    g_orphaningCloses = 0;
    g_initCalls = 0;
    /* The names stay and only their counts go back to 0, because each entry point remembers its
       index in a static variable that cannot be reset from here. */
    for (int i = 0; i < g_callNames; ++i)
        g_calls[i].count = 0;
    g_shapeCount = g_shapeHead = 0;
    g_loose = 0;
    g_intervalUs = 0;
    g_framesDelivered = 0;
    g_nextFrameId = 1;
    snprintf(g_vendor, sizeof g_vendor, "QXSDK Simulation");
}

/* Starts over between tests: acquisitions are ended, the standard layout is built anew, and the
   library counts as not initialised. Handles from before are refused afterwards, until the same
   slot is opened again. */
EXPORT void SimProducer_reset(void)
{
    pthread_mutex_lock(&g_lock);
    releaseLayout();
    g_layoutReady = 1;
    standardLayoutLocked();
    forgetCountsLocked();
    g_tl.live = 0;
    g_initialised = 0;
    pthread_mutex_unlock(&g_lock);
}

/* A lighter way back than a reset: cards and cameras get their first registers again, while
   layout, open handles and running streams stay. The registers of the stream ports are left as
   they are. */
EXPORT void SimProducer_restoreDevices(void)
{
    pthread_mutex_lock(&g_lock);
    ensureLayout();
    for (int i = 0; i < g_interfaceCount; ++i) {
        Interface* interface = &g_interfaces[i];
        firstInterfaceRegisters(interface);
#ifdef QXSIM_COAXPRESS
        memset(interface->crcErrors, 0, sizeof interface->crcErrors);
#endif
        for (int d = 0; d < interface->deviceCount; ++d)
            firstRegisters(&interface->devices[d]);
    }
    forgetCountsLocked();
    pthread_mutex_unlock(&g_lock);
}

EXPORT void SimProducer_clearLayout(void)
{
    pthread_mutex_lock(&g_lock);
    /* Marks the layout as made, so that the standard one is not put back by the next call. Tests
       add their own interfaces afterwards. */
    g_layoutReady = 1;
    releaseLayout();
    pthread_mutex_unlock(&g_lock);
}

/* Adds to the layout that is there; without SimProducer_clearLayout before it, that is the
   standard one. The index returned is the one the other controls take, and -1 means that there was
   no room. */
EXPORT int SimProducer_addInterface(const char* id, const char* tlType)
{
    pthread_mutex_lock(&g_lock);
    ensureLayout();
    const int index = addInterfaceLocked(id, tlType);
    pthread_mutex_unlock(&g_lock);
    return index;
}

/* Works while the library is in use. The interface's next IFUpdateDeviceList reports the change
   and makes the device visible. */
EXPORT int SimProducer_addDevice(int interfaceIndex, const char* serialNumber, int descriptionForm)
{
    pthread_mutex_lock(&g_lock);
    ensureLayout();
    const int index = addDeviceLocked(interfaceIndex, serialNumber, descriptionForm);
    pthread_mutex_unlock(&g_lock);
    return index;
}

EXPORT void SimProducer_setVendor(const char* vendor)
{
    pthread_mutex_lock(&g_lock);
    /* A null vendor becomes an empty one, and a longer text is cut to 63 characters. */
    snprintf(g_vendor, sizeof g_vendor, "%s", vendor ? vendor : "");
    pthread_mutex_unlock(&g_lock);
}

/* Makes the nth matching call from now on fail with `error`, or each one if `nth` is 0. Besides
   the entry points' names, "GCReadPort:Device" and "DSGetBufferInfo:7" are forms that are looked
   for. With 32 records held, another one is dropped without a word. */
EXPORT void SimProducer_failAt(const char* function, int nth, int32_t error)
{
    pthread_mutex_lock(&g_lock);
    if (g_failureCount < MAX_FAILURES && function) {
        Failure* failure = &g_failures[g_failureCount++];
        snprintf(failure->function, sizeof failure->function, "%s", function);
        failure->remaining = nth;
        failure->error = error;
        lockBuffers();
        /* Set for a failure of any function: buffer questions then take the locked road, where
           failures are counted. It stays set after the failure has struck, until the failures are
           cleared. */
        g_bufferInfoLocked = 1;
        unlockBuffers();
    }
    pthread_mutex_unlock(&g_lock);
}

/* Tells how many counted failures have not struck yet, so a test can see that its failure was
   reached. Those that strike each call are not included, as they never run out. */
EXPORT int SimProducer_pendingFailures(void)
{
    pthread_mutex_lock(&g_lock);
    int pending = 0;
    for (int i = 0; i < g_failureCount; ++i)
        pending += g_failures[i].remaining > 0;
    pthread_mutex_unlock(&g_lock);
    return pending;
}

/* Asks for the next call of the function to stop at its entry. The test then waits with
   SimProducer_waitForHeldCall, does what should happen meanwhile, and lets the call go with
   SimProducer_releaseHeldCall. */
EXPORT void SimProducer_holdNextCall(const char* function)
{
    pthread_mutex_lock(&g_lock);
    snprintf(g_holdFunction, sizeof g_holdFunction, "%s", function);
    pthread_mutex_unlock(&g_lock);
}

EXPORT int SimProducer_waitForHeldCall(uint32_t milliseconds)
{
    struct timespec until;
    clock_gettime(CLOCK_REALTIME, &until); /* the clock of g_holdChanged */
    until.tv_sec += (time_t)(milliseconds / 1000);
    until.tv_nsec += (long)(milliseconds % 1000) * 1000000L;
    if (until.tv_nsec >= 1000000000L)
        until.tv_sec += 1, until.tv_nsec -= 1000000000L;
    pthread_mutex_lock(&g_lock);
    /* Returns at once when a call is held already. The result is read from the state, so a call
       that arrives at the last moment counts. */
    while (!g_holding && pthread_cond_timedwait(&g_holdChanged, &g_lock, &until) != ETIMEDOUT) {
    }
    const int held = g_holding;
    pthread_mutex_unlock(&g_lock);
    return held;
}

EXPORT void SimProducer_releaseHeldCall(void)
{
    pthread_mutex_lock(&g_lock);
    releaseHeldCallLocked();
    pthread_mutex_unlock(&g_lock);
}

/* Removes the failures that are left and opens the quick road for buffer questions again. A held
   call stays held. */
EXPORT void SimProducer_clearFailures(void)
{
    pthread_mutex_lock(&g_lock);
    g_failureCount = 0;
    lockBuffers();
    g_bufferInfoLocked = 0;
    unlockBuffers();
    pthread_mutex_unlock(&g_lock);
}

EXPORT void SimProducer_setJournal(const char* path)
{
    pthread_mutex_lock(&g_lock);
    if (g_journal)
        fclose(g_journal);
    /* Opened for appending, so several runs can share one file, and closed on exec, so child
       processes do not inherit it. A null path ends the journal. */
    g_journal = path ? fopen(path, "ae") : NULL;
    pthread_mutex_unlock(&g_lock);
}

/* Counts the open handles of one kind across the whole layout, which shows a test what a consumer
   has left open. The kinds are told by name, and an unknown one gives 0. */
EXPORT int SimProducer_openCount(const char* kind)
{
    pthread_mutex_lock(&g_lock);
    int count = 0;
    if (strcmp(kind, "TL") == 0)
        count = g_tl.live;
    for (int i = 0; i < g_interfaceCount; ++i) {
        Interface* interface = &g_interfaces[i];
        if (strcmp(kind, "IF") == 0)
            count += interface->object.live;
        for (int d = 0; d < interface->deviceCount; ++d) {
            Device* device = &interface->devices[d];
            if (strcmp(kind, "DEV") == 0)
                count += device->object.live;
            if (strcmp(kind, "DS") == 0)
                count += device->stream.object.live;
            if (strcmp(kind, "EVENT") == 0)
                count += device->stream.newBuffer.object.live;
            if (strcmp(kind, "SIM") == 0)
                count += device->stream.simHandle.live;
#ifdef QXSIM_COAXPRESS
            for (int k = 0; k < 3 && strcmp(kind, "LINK") == 0; ++k)
                count += device->links[k].object.live;
#endif
            if (strcmp(kind, "BUFFER") == 0) {
                for (int b = 0; b < MAX_BUFFERS; ++b)
                    count += device->stream.buffers[b].object.live;
            }
        }
    }
    pthread_mutex_unlock(&g_lock);
    return count;
}

EXPORT int SimProducer_staleHandleCount(void)
{
    pthread_mutex_lock(&g_lock);
    const int count = g_stale;
    pthread_mutex_unlock(&g_lock);
    return count;
}

/* Closes that came while a child was still open: refused ones of the system and of interfaces, and
   those that GCCloseLib had to clean up after. */
EXPORT int SimProducer_orphaningCloseCount(void)
{
    pthread_mutex_lock(&g_lock);
    const int count = g_orphaningCloses;
    pthread_mutex_unlock(&g_lock);
    return count;
}

EXPORT int SimProducer_callCount(const char* function)
{
    pthread_mutex_lock(&g_lock);
    int count = 0;
    for (int i = 0; i < g_callNames; ++i) {
        if (strcmp(g_calls[i].name, function) == 0)
            count = g_calls[i].count;
    }
    pthread_mutex_unlock(&g_lock);
    /* Buffer questions are counted in two places, by the road they took, and the sum is told. The
       two locks are taken one after the other, so a call in between may be counted or not. */
    if (strcmp(function, "DSGetBufferInfo") == 0) {
        lockBuffers();
        count += g_bufferInfoCalls;
        unlockBuffers();
    }
    return count;
}

EXPORT void SimProducer_shapeNextFrame(int shape)
{
    pthread_mutex_lock(&g_lock);
    /* Shapes queue up: three calls shape the next three frames, in that order. With 64 waiting,
       another one is dropped. */
    if (g_shapeCount < MAX_SHAPES)
        g_shapes[(g_shapeHead + g_shapeCount++) % MAX_SHAPES] = shape;
    pthread_mutex_unlock(&g_lock);
}

/* Stays on until it is turned off, unlike a shape, which lasts for one frame. */
EXPORT void SimProducer_setLoose(int loose)
{
    pthread_mutex_lock(&g_lock);
    g_loose = loose;
    pthread_mutex_unlock(&g_lock);
}

/* The pause before each frame; with 0 the acquisition goes as fast as buffers come back. A pause
   that has begun keeps its old length. */
EXPORT void SimProducer_setFrameInterval(uint32_t microseconds)
{
    pthread_mutex_lock(&g_lock);
    g_intervalUs = microseconds;
    pthread_mutex_unlock(&g_lock);
}

EXPORT uint64_t SimProducer_framesDelivered(void)
{
    pthread_mutex_lock(&g_lock);
    const uint64_t count = g_framesDelivered;
    pthread_mutex_unlock(&g_lock);
    return count;
}

/* Tells whether an address is the start of an announced buffer's memory, so a test can check that
   a picture was handed on without a copy. An address further inside the buffer does not count. */
EXPORT int SimProducer_isBufferBase(const void* address)
{
    pthread_mutex_lock(&g_lock);
    int found = 0;
    for (int i = 0; i < g_interfaceCount && !found; ++i) {
        for (int d = 0; d < g_interfaces[i].deviceCount && !found; ++d) {
            for (int b = 0; b < MAX_BUFFERS; ++b) {
                const Buffer* buffer = &g_interfaces[i].devices[d].stream.buffers[b];
                if (buffer->object.live && buffer->base == address)
                    found = 1;
            }
        }
    }
    pthread_mutex_unlock(&g_lock);
    return found;
}

EXPORT uint8_t SimProducer_pixel(uint64_t frameId, uint32_t x, uint32_t y)
{
    /* Frame 1 at x = 5, y = 2 gives 5 + 6 + 7 = 18. Neighbouring lines and frames differ by 3 and
       7, so a shifted line or a mixed-up frame shows. paintFrame relies on the step of one in x. */
    return (uint8_t)(x + 3u * y + 7u * (uint32_t)frameId);
}

EXPORT const void* SimProducer_descriptionOf(int interfaceIndex, int deviceIndex, size_t* size)
{
    pthread_mutex_lock(&g_lock);
    ensureLayout();
    const void* data = NULL;
    if (interfaceIndex >= 0 && interfaceIndex < g_interfaceCount && deviceIndex >= 0 &&
        deviceIndex < g_interfaces[interfaceIndex].deviceCount) {
        const Module* module = &g_interfaces[interfaceIndex].devices[deviceIndex].module;
        /* The memory stays the producer's and goes when the layout is released. For a zipped form
           these are the bytes of the archive. */
        data = module->description;
        if (size)
            *size = module->descriptionSize;
    }
    pthread_mutex_unlock(&g_lock);
    return data;
}

EXPORT uint32_t SimProducer_streamRegister(int interfaceIndex, const char* name)
{
    pthread_mutex_lock(&g_lock);
    uint32_t value = 0;
    if (interfaceIndex >= 0 && interfaceIndex < g_interfaceCount && g_interfaces[interfaceIndex].deviceCount > 0) {
        const Stream* stream = &g_interfaces[interfaceIndex].devices[0].stream;
        /* Goes through the seven named registers, 0x0 to 0x18, and compares names, so journal and
           test use the same words. The value is that of the interface's first device; an unknown
           name gives 0. */
        for (uint32_t address = 0; address < 0x1C; address += 4) {
            if (strcmp(streamRegisterName(address), name) == 0)
                value = get32At(stream->module.registers, address);
        }
    }
    pthread_mutex_unlock(&g_lock);
    return value;
}

static double secondsNow(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

/* Measures how many frames a second the producer reaches by itself, as a bound for what a consumer
   can reach. It goes through the exported functions, so locks and counters are part of the figure. */
EXPORT double SimProducer_ownLoopRate(uint32_t frames)
{
    HANDLE_T system = NULL, interface = NULL, device = NULL, stream = NULL, event = NULL;
    HANDLE_T buffers[8];
    char id[128];
    size_t size = sizeof id;
    double rate = 0;
    /* The library has to be unused: if it is initialised already, the first call fails and the
       rate is 0. */
    if (GCInitLib() != GC_ERR_SUCCESS || TLOpen(&system) != GC_ERR_SUCCESS)
        return 0;
    TLUpdateInterfaceList(system, NULL, 500);
    if (TLGetInterfaceID(system, 0, id, &size) == GC_ERR_SUCCESS &&
        TLOpenInterface(system, id, &interface) == GC_ERR_SUCCESS) {
        IFUpdateDeviceList(interface, NULL, 500);
        size = sizeof id;
        if (IFGetDeviceID(interface, 0, id, &size) == GC_ERR_SUCCESS &&
            IFOpenDevice(interface, id, 3, &device) == GC_ERR_SUCCESS &&
            DevOpenDataStream(device, "Stream0", &stream) == GC_ERR_SUCCESS &&
            GCRegisterEvent(stream, 1, &event) == GC_ERR_SUCCESS) {
            /* The buffers are made for the payload of the moment, so each frame fits whole. */
            size_t payload = 0, payloadSize = sizeof payload;
            DSGetInfo(stream, 7, NULL, &payload, &payloadSize);
            for (int b = 0; b < 8; ++b) {
                DSAllocAndAnnounceBuffer(stream, payload, stream, &buffers[b]);
                DSQueueBuffer(stream, buffers[b]);
            }
            DSStartAcquisition(stream, 0, UINT64_MAX);
            const double start = secondsNow();
            uint32_t taken = 0;
            while (taken < frames) {
                void* data[2];
                size_t dataSize = sizeof data;
                /* A second without a frame ends the measurement, and the rate is taken from the
                   frames so far. */
                if (EventGetData(event, data, &dataSize, 1000) != GC_ERR_SUCCESS)
                    break;
                void* base = NULL;
                size_t baseSize = sizeof base;
                /* One question for each frame, as the least that a consumer has to ask before it
                   uses a picture. */
                DSGetBufferInfo(stream, data[0], 0, NULL, &base, &baseSize);
                DSQueueBuffer(stream, data[0]);
                ++taken;
            }
            rate = taken / (secondsNow() - start);
            DSStopAcquisition(stream, 0);
            /* The buffers have to leave their queues before they can be revoked, so operation 4
               comes first, and the stop before it, so that none is being filled. */
            DSFlushQueue(stream, 4);
            for (int b = 0; b < 8; ++b)
                DSRevokeBuffer(stream, buffers[b], NULL, NULL);
            GCUnregisterEvent(stream, 1);
            DSClose(stream);
        }
        /* The device may be open even when a later step failed; closing it also closes a stream
           that was left open. */
        if (device)
            DevClose(device);
        IFClose(interface);
    }
    TLClose(system);
    GCCloseLib();
    return rate;
}

#ifdef QXSIM_COAXPRESS
/* ---------------------------------------------------------------- the CoaXPress SDK's extensions */

#ifndef QXSIM_WITHOUT_EXTENSIONS
/* A named integer of a camera: the geometry lives in its registers, the tap settings beside them. */
static int64_t* cameraInteger(Device* device, const char* name, int64_t* scratch)
{
    /* Gives back the place of a value. Geometry comes from the registers and is put into
       `scratch`, which marks it as read-only; the tap settings are given by their own place, where
       they can be written. NULL means that the name is unknown. */
    uint8_t* r = device->module.registers;
    if (strcmp(name, "Width") == 0 || strcmp(name, "Height") == 0 || strcmp(name, "PixelSize") == 0 ||
        strcmp(name, "PixelFormat") == 0) {
        const uint32_t value = strcmp(name, "Width") == 0         ? get32At(r, 0x0)
                               : strcmp(name, "Height") == 0      ? get32At(r, 0x4)
                               : strcmp(name, "PixelFormat") == 0 ? get32At(r, 0x8)
                                                                  : bitsPerPixel(get32At(r, 0x8));
        *scratch = value;
        return scratch;
    }
    if (strcmp(name, "LineWidth") == 0)
        return &device->lineWidth;
    if (strcmp(name, "Image1StreamID") == 0)
        return &device->image1StreamId;
    if (strcmp(name, "Image2StreamID") == 0)
        return &device->image2StreamId;
    return NULL;
}

static char* cameraString(Device* device, const char* name)
{
    /* Both texts are arrays of 32 bytes, a size that qw_genapi_set_string counts on. */
    if (strcmp(name, "DeviceTapGeometry") == 0)
        return device->tapGeometry;
    if (strcmp(name, "StripeArrangement") == 0)
        return device->stripes;
    return NULL;
}

/* LOCKED_ENTRY for the named features. It expects the parameters `handle` and `feature`, and
   leaves either `card` or `camera` set on success, so the code after it can tell an interface from
   a device's port by which one is not null. */
#define QW_ENTRY(name)                                                                                                 \
    LOCKED_ENTRY(name);                                                                                                \
    Interface* card = result == GC_ERR_SUCCESS ? interfaceOf(handle) : NULL;                                           \
    Device* camera = result == GC_ERR_SUCCESS && !card ? deviceOfPort(handle) : NULL;                                  \
    if (result == GC_ERR_SUCCESS && !card && !camera)                                                                  \
        result = stale(name, handle);                                                                                  \
    if (result == GC_ERR_SUCCESS && !feature)                                                                          \
        result = GC_ERR_INVALID_PARAMETER;

EXPORT GC_ERROR qw_genapi_call_command(HANDLE_T handle, const char* feature)
{
    QW_ENTRY("qw_genapi_call_command");
    /* The two commands are recognised on a camera and have no effect there: frames depend on
       DSStartAcquisition alone. */
    if (result == GC_ERR_SUCCESS &&
        (!camera || (strcmp(feature, "AcquisitionStart") != 0 && strcmp(feature, "AcquisitionStop") != 0)))
        result = GC_ERR_INVALID_ID;
    LEAVE("qw_genapi_call_command %s -> %d", feature ? feature : "(null)", result);
}

EXPORT GC_ERROR qw_genapi_set_integer(HANDLE_T handle, const char* feature, int64_t value)
{
    QW_ENTRY("qw_genapi_set_integer");
    if (result == GC_ERR_SUCCESS && card) {
        /* The selector has to name a device that exists: with two cameras 0 and 1 are accepted. */
        if (strcmp(feature, "DeviceSelector") == 0 && value >= 0 && value < card->deviceCount)
            card->deviceSelector = value;
        else
            result = GC_ERR_INVALID_ID;
    } else if (result == GC_ERR_SUCCESS) {
        int64_t scratch;
        int64_t* slot = cameraInteger(camera, feature, &scratch);
        /* A result in `scratch` is a copy of a register value; writing to it would change nothing,
           so the feature is reported as not available instead. */
        if (!slot || slot == &scratch)
            result = slot ? GC_ERR_NOT_AVAILABLE : GC_ERR_INVALID_ID;
        else
            *slot = value;
    }
    LEAVE("qw_genapi_set_integer %s %lld -> %d", feature ? feature : "(null)", (long long)value, result);
}

EXPORT GC_ERROR qw_genapi_get_integer(HANDLE_T handle, const char* feature, int64_t* value)
{
    QW_ENTRY("qw_genapi_get_integer");
    if (result == GC_ERR_SUCCESS && !value)
        result = GC_ERR_INVALID_PARAMETER;
    if (result == GC_ERR_SUCCESS && card) {
        if (strcmp(feature, "DeviceSelector") == 0)
            *value = card->deviceSelector;
        else
            result = GC_ERR_INVALID_ID;
    } else if (result == GC_ERR_SUCCESS) {
        /* Holds the value for names that have no place of their own, and so has to live until it
           is copied. */
        int64_t scratch;
        int64_t* slot = cameraInteger(camera, feature, &scratch);
        if (slot)
            *value = *slot;
        else
            result = GC_ERR_INVALID_ID;
    }
    LEAVE("qw_genapi_get_integer %s -> %d", feature ? feature : "(null)", result);
}

EXPORT GC_ERROR qw_genapi_set_string(HANDLE_T handle, const char* feature, const char* text)
{
    QW_ENTRY("qw_genapi_set_string");
    char* slot = result == GC_ERR_SUCCESS && camera ? cameraString(camera, feature) : NULL;
    if (result == GC_ERR_SUCCESS && (!slot || !text))
        result = GC_ERR_INVALID_ID;
    if (result == GC_ERR_SUCCESS)
        snprintf(slot, 32, "%s", text);
    LEAVE("qw_genapi_set_string %s %s -> %d", feature ? feature : "(null)", text ? text : "(null)", result);
}

EXPORT GC_ERROR qw_genapi_get_string(HANDLE_T handle, const char* feature, char* buffer, size_t* size)
{
    QW_ENTRY("qw_genapi_get_string");
    const char* text = NULL;
    /* Each card has a serial number of its own, by its place in the layout. */
    char serialNumber[16] = "";
    /* `card` is null for a camera's port and after a failed entry, so its place in the layout is
       worked out only when there is one. */
    if (card)
        snprintf(serialNumber, sizeof serialNumber, "SN-CARD-%d", (int)(card - g_interfaces));
    if (result == GC_ERR_SUCCESS && card)
        text = strcmp(feature, "SerialNumber") == 0       ? serialNumber
               : strcmp(feature, "FirmwareRevision") == 0 ? "2.0.1"
                                                          : NULL;
    else if (result == GC_ERR_SUCCESS)
        text = cameraString(camera, feature);
    if (result == GC_ERR_SUCCESS && !text)
        result = GC_ERR_INVALID_ID;
    if (result == GC_ERR_SUCCESS)
        result = size ? copyText(text, buffer, size) : GC_ERR_INVALID_PARAMETER;
    LEAVE("qw_genapi_get_string %s -> %d", feature ? feature : "(null)", result);
}

EXPORT GC_ERROR qw_genapi_set_float(HANDLE_T handle, const char* feature, double value)
{
    (void)value;
    QW_ENTRY("qw_genapi_set_float");
    /* Floats are not served, but the handle and the name are still checked before, so a stale
       handle is reported as such. */
    if (result == GC_ERR_SUCCESS)
        result = GC_ERR_NOT_IMPLEMENTED;
    LEAVE("qw_genapi_set_float -> %d", result);
}

EXPORT GC_ERROR qw_genapi_get_float(HANDLE_T handle, const char* feature, double* value)
{
    (void)value;
    QW_ENTRY("qw_genapi_get_float");
    if (result == GC_ERR_SUCCESS)
        result = GC_ERR_NOT_IMPLEMENTED;
    LEAVE("qw_genapi_get_float -> %d", result);
}

EXPORT GC_ERROR qw_genapi_load_ini(HANDLE_T handle, const char* feature)
{
    QW_ENTRY("qw_genapi_load_ini");
    if (result == GC_ERR_SUCCESS)
        result = GC_ERR_NOT_IMPLEMENTED;
    LEAVE("qw_genapi_load_ini -> %d", result);
}

EXPORT GC_ERROR qw_genapi_save_ini(HANDLE_T handle, const char* feature)
{
    QW_ENTRY("qw_genapi_save_ini");
    if (result == GC_ERR_SUCCESS)
        result = GC_ERR_NOT_IMPLEMENTED;
    LEAVE("qw_genapi_save_ini -> %d", result);
}

/* Copies a whole file in the same two steps as copyText. On a buffer that is too small it leaves
   `size` as it was, so the size has to be asked for without a buffer. */
static GC_ERROR copyFile(const unsigned char* file, size_t fileSize, void* buffer, size_t* size)
{
    if (!size)
        return GC_ERR_INVALID_PARAMETER;
    if (!buffer) {
        *size = fileSize;
        return GC_ERR_SUCCESS;
    }
    if (*size < fileSize)
        return GC_ERR_BUFFER_TOO_SMALL;
    memcpy(buffer, file, fileSize);
    *size = fileSize;
    return GC_ERR_SUCCESS;
}

/* The zipped description of a card (its interface) or of a camera (its remote port). */
EXPORT GC_ERROR qw_get_xml(HANDLE_T handle, int32_t index, void* buffer, size_t* size)
{
    /* QW_ENTRY looks at a variable of this name and refuses null, and this call has no such
       parameter. */
    const char* feature = "";
    QW_ENTRY("qw_get_xml");
    if (result == GC_ERR_SUCCESS && index != 0)
        result = GC_ERR_INVALID_INDEX;
    /* The entry has made sure that one of the two is set, so without a card there is a camera. */
    if (result == GC_ERR_SUCCESS)
        result = card ? copyFile(card->zipped, card->zippedSize, buffer, size)
                      : copyFile(camera->zipped, camera->zippedSize, buffer, size);
    LEAVE("qw_get_xml %s %s -> %d", card ? "IF" : "DEV", buffer ? "data" : "size", result);
}

EXPORT GC_ERROR qw_get_node_info(HANDLE_T handle, const char* feature, void* buffer, size_t* size)
{
    (void)buffer, (void)size;
    QW_ENTRY("qw_get_node_info");
    /* The node calls below are known but not served; they still count, and can be made to fail
       with another error. */
    if (result == GC_ERR_SUCCESS)
        result = GC_ERR_NOT_IMPLEMENTED;
    LEAVE("qw_get_node_info -> %d", result);
}

EXPORT GC_ERROR qw_get_enum_array(HANDLE_T handle, const char* feature, void* buffer, size_t* size)
{
    (void)buffer, (void)size;
    QW_ENTRY("qw_get_enum_array");
    if (result == GC_ERR_SUCCESS)
        result = GC_ERR_NOT_IMPLEMENTED;
    LEAVE("qw_get_enum_array -> %d", result);
}

EXPORT GC_ERROR qw_get_node_state(HANDLE_T handle, const char* feature, int32_t* state)
{
    (void)state;
    QW_ENTRY("qw_get_node_state");
    if (result == GC_ERR_SUCCESS)
        result = GC_ERR_NOT_IMPLEMENTED;
    LEAVE("qw_get_node_state -> %d", result);
}

/* Finds a stream by the SDK's own handle, which is another address than the stream's GenTL handle;
   one is not accepted in place of the other. */
static Stream* streamOfSim(HANDLE_T handle)
{
    for (int i = 0; i < g_interfaceCount; ++i) {
        for (int d = 0; d < g_interfaces[i].deviceCount; ++d) {
            Stream* stream = &g_interfaces[i].devices[d].stream;
            if (handle == &stream->simHandle)
                return stream->simHandle.live ? stream : NULL;
        }
    }
    return NULL;
}

EXPORT GC_ERROR qw_sim_register_handle(HANDLE_T stream, HANDLE_T* handle)
{
    LOCKED_ENTRY("qw_sim_register_handle");
    Stream* found = result == GC_ERR_SUCCESS ? streamOf(stream) : NULL;
    if (result == GC_ERR_SUCCESS && !found)
        result = stale("qw_sim_register_handle", stream);
    /* A stream has one such handle at a time. It has a flag of its own, counted by
       SimProducer_openCount under "SIM", so a test sees when it was not given back. */
    if (result == GC_ERR_SUCCESS && found->simHandle.live)
        result = GC_ERR_RESOURCE_IN_USE;
    if (result == GC_ERR_SUCCESS && !handle)
        result = GC_ERR_INVALID_PARAMETER;
    if (result == GC_ERR_SUCCESS) {
        found->simHandle.live = 1;
        *handle = &found->simHandle;
    }
    LEAVE("qw_sim_register_handle %p -> %d", stream, result);
}

EXPORT GC_ERROR qw_sim_unregister_handle(HANDLE_T handle)
{
    LOCKED_ENTRY("qw_sim_unregister_handle");
    Stream* found = result == GC_ERR_SUCCESS ? streamOfSim(handle) : NULL;
    if (result == GC_ERR_SUCCESS && !found)
        result = stale("qw_sim_unregister_handle", handle);
    /* The stream itself stays open and can be given a handle again. */
    if (result == GC_ERR_SUCCESS)
        found->simHandle.live = 0;
    LEAVE("qw_sim_unregister_handle %p -> %d", handle, result);
}

EXPORT GC_ERROR qw_sim_get_xml(HANDLE_T handle, int32_t index, void* buffer, size_t* size)
{
    LOCKED_ENTRY("qw_sim_get_xml");
    Stream* found = result == GC_ERR_SUCCESS ? streamOfSim(handle) : NULL;
    if (result == GC_ERR_SUCCESS && !found)
        result = stale("qw_sim_get_xml", handle);
    if (result == GC_ERR_SUCCESS && index != 0)
        result = GC_ERR_INVALID_INDEX;
    if (result == GC_ERR_SUCCESS)
        result = copyFile(found->device->zipped, found->device->zippedSize, buffer, size);
    LEAVE("qw_sim_get_xml %s -> %d", buffer ? "data" : "size", result);
}

EXPORT GC_ERROR qw_sim_find(const char* name, HANDLE_T* handle)
{
    (void)handle;
    LOCKED_ENTRY("qw_sim_find");
    if (result == GC_ERR_SUCCESS)
        result = GC_ERR_NOT_IMPLEMENTED;
    LEAVE("qw_sim_find %s -> %d", name ? name : "(null)", result);
}
#endif

/* ---------------------------------------------------------------- CoaXPress controls */

EXPORT int SimProducer_raiseLinkEvent(int interfaceIndex, int deviceIndex, int type, int online)
{
    pthread_mutex_lock(&g_lock);
    ensureLayout();
    int raised = 0;
    if (interfaceIndex >= 0 && interfaceIndex < g_interfaceCount && deviceIndex >= 0 &&
        deviceIndex < g_interfaces[interfaceIndex].deviceCount) {
        LinkEvent* link = linkOf(&g_interfaces[interfaceIndex].devices[deviceIndex], type);
        /* An event is taken only by a link that is registered and has fewer than 16 waiting.
           Otherwise it is lost, and the return value 0 tells the test so. */
        if (link && link->object.live && link->count < 16) {
            link->pending[(link->head + link->count) % 16] = online;
            ++link->count;
            pthread_cond_broadcast(&link->changed);
            raised = 1;
        }
    }
    /* Journalled whether or not it was taken, so the line stands in order among the consumer's
       calls. */
    journal("raiseLinkEvent %d %d %d %d -> %d", interfaceIndex, deviceIndex, type, online, raised);
    pthread_mutex_unlock(&g_lock);
    return raised;
}

EXPORT void SimProducer_setCrcErrors(int interfaceIndex, uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    pthread_mutex_lock(&g_lock);
    ensureLayout();
    if (interfaceIndex >= 0 && interfaceIndex < g_interfaceCount) {
        /* The four counters are those that cardRegister gives at the offsets 0x10 to 0x40, in this
           order. */
        uint32_t* counters = g_interfaces[interfaceIndex].crcErrors;
        counters[0] = a, counters[1] = b, counters[2] = c, counters[3] = d;
    }
    pthread_mutex_unlock(&g_lock);
}

EXPORT int64_t SimProducer_cameraInteger(int interfaceIndex, int deviceIndex, const char* name)
{
    pthread_mutex_lock(&g_lock);
    ensureLayout();
    /* -1 stands for an unknown device or name, and for a build without the extensions. */
    int64_t value = -1;
#ifndef QXSIM_WITHOUT_EXTENSIONS
    if (interfaceIndex >= 0 && interfaceIndex < g_interfaceCount && deviceIndex >= 0 &&
        deviceIndex < g_interfaces[interfaceIndex].deviceCount) {
        int64_t scratch;
        const int64_t* slot = cameraInteger(&g_interfaces[interfaceIndex].devices[deviceIndex], name, &scratch);
        if (slot)
            value = *slot;
    }
#else
    (void)interfaceIndex, (void)deviceIndex, (void)name;
#endif
    pthread_mutex_unlock(&g_lock);
    return value;
}
#endif
