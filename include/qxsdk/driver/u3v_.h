#pragma once

/*
 * The USB3 Vision driver, for programs that control a camera themselves. The library uses it for its own cameras.
 *
 * The driver runs inside the process, over libusb: it needs no kernel module, and opens a camera that the user may
 * open (see the udev rule in the documentation). A camera is named by its device-instance id, which the USB tree gives
 * and which stays the same across replugs: "USB\VID_vvvv&PID_pppp\serial".
 *
 *     U3V_openDevice, { U3V_controlSendData, U3V_controlRecvData }, U3V_closeDevice
 *
 * Any thread may call any function. Each returns 0 on success and -1 on failure, except where it says otherwise; none
 * logs or sets the last error.
 */

#include "qxsdk/export.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct U3VOpenParam {
    uint32_t reserved[2];
    const char* instanceId; /**< The camera's device-instance id. */
} U3VOpenParam;

typedef struct U3VControlBuffer {
    uint32_t length;  /**< Bytes of data: to send; or, to receive, the room in `data` and then the bytes received. */
    uint32_t timeout; /**< Milliseconds. */
    uint8_t* data;
} U3VControlBuffer;

/** `status` 1: the camera came back, 0: it went away. `slave` 1: the event concerns a second cable. */
typedef struct U3VStatusEvent {
    uint32_t status;
    uint32_t mode;
    uint32_t slave;
    uint32_t flag;
    uint8_t reserved[24];
} U3VStatusEvent;

/** How a stream cuts each frame into transfers (the camera's streaming registers say the same). */
typedef struct U3VStreamConfig {
    uint32_t bufferCount;         /**< 1 to 200 frames */
    uint32_t payloadTransferSize; /**< a multiple of 1024 */
    uint32_t payloadTransferCount;
    uint32_t finalTransfer1Size;
    uint32_t finalTransfer2Size;
    uint32_t extraSize; /**< further bytes that each buffer holds */
    uint8_t grabModel;  /**< 0 fixed, 1 variable payload; 2 and 3 the same over two cables */
    uint8_t reserved0[3];
    uint32_t reserved1;
} U3VStreamConfig;

/**
 * One frame as the driver filled it; the offsets count from the record's own address. `status` 0: a leader and a
 * trailer arrived, with the payload between them; the trailer tells how much of it is valid.
 */
typedef struct U3VBufferRecord {
    uint32_t reserved0;
    uint32_t leaderOffset;
    uint32_t leaderSize;
    uint32_t payloadOffset;
    uint32_t payloadSize; /**< bytes that arrived */
    uint32_t trailerOffset;
    uint32_t trailerSize;
    uint16_t status;
    uint16_t reserved1;
    uint64_t blockId;
    uint64_t timeStamp;
    uint32_t receiveTime; /**< microseconds from the leader to the trailer */
    uint32_t reserved2[3];
} U3VBufferRecord;

/*
 * 64 bytes, the doubles at bytes 20 and 28. Over USB a camera waits for the host, so no frame is overwritten and no
 * block is missed: `overrideImage` and `missingBlock` stay 0, and a frame that lost data counts as `errorImage`.
 */
#pragma pack(push, 4)
typedef struct U3VStreamStats {
    uint32_t errorImage;      /**< frames not whole */
    uint32_t lostPacketImage; /**< 0 */
    uint32_t overrideImage;
    uint32_t missingBlock;
    uint32_t imageReceived; /**< whole frames */
    double fps;             /**< whole frames per second, over the last second or so */
    double bandwidth;       /**< megabits per second of their payload, over the same time */
    uint8_t reserved[28];
} U3VStreamStats;
#pragma pack(pop)

/** A frame that the driver gave back because it was not whole: `code` 3 data were lost, 4 it is not whole. */
typedef struct U3VStreamEvent {
    uint32_t code;
    uint32_t channel;
    uint64_t blockId;
    uint64_t timeStamp;
    uint8_t reserved[40];
} U3VStreamEvent;

/** Runs on the thread that called U3V_getBuffer. */
typedef void (*U3VStreamEventCallback)(uint64_t handle, const U3VStreamEvent* event, void* user);

/** Runs on the driver's notification thread; it may call any function but must not wait long. */
typedef void (*U3VStatusCallback)(uint64_t handle, const U3VStatusEvent* event, void* user);

/** 0 when the driver can reach the USB host, else -1. */
QX_API int U3V_isDriverInstalled(void);
/** The handle of the opened camera, or 0. The camera's control interface is claimed for this handle alone. */
QX_API uint64_t U3V_openDevice(const U3VOpenParam* param);
/** Stops what runs and closes the camera. Returns once no U3V_getBuffer of the camera and none of its stream-event
    callbacks is running, unless it is called from one of those callbacks, which it does not wait for. */
QX_API int U3V_closeDevice(uint64_t handle);
/** Does nothing: -1 when an argument is null, else 0. */
QX_API int U3V_controlDevice(uint64_t handle, void* in, void* out);
/** Sends one control command of at most 1024 bytes of data (the whole command, header included, at most 1032). */
QX_API int U3V_controlSendData(uint64_t handle, const U3VControlBuffer* buffer);
/** As U3V_controlSendData, for a command that expects no answer. */
QX_API int U3V_controlSendDataAsync(uint64_t handle, const U3VControlBuffer* buffer);
/** Receives one acknowledge into `data`; `length` then holds its size. */
QX_API int U3V_controlRecvData(uint64_t handle, U3VControlBuffer* buffer);
/** Resets the camera's port; 0 for a known handle. */
QX_API int U3V_resetDevice(uint64_t handle);
/** Sets or, with null, clears the callback. When this returns after a clear, the former callback is not running. */
QX_API int U3V_setDeviceStatusCallback(uint64_t handle, U3VStatusCallback callback, void* user);
/**
 * Starts the camera's stream into `config->bufferCount` buffers of the driver. Clears a halt of the stream endpoint
 * first. -1 while it streams, and for a null configuration or a count of 0.
 */
QX_API int U3V_startStream(uint64_t handle, const U3VStreamConfig* config, uint32_t grabStrategy);
/** -1 when it does not stream. */
QX_API int U3V_stopStream(uint64_t handle);
/**
 * Waits for the next frame; `*record` is null on failure. A frame that is not whole (no trailer, less payload than the
 * trailer says, a payload transfer short before the end, or a fixed-length image shorter than the payload) is told to
 * the stream-event callback with code 4, counted as `errorImage`, and given back at once: -1.
 */
QX_API int U3V_getBuffer(uint64_t handle, U3VBufferRecord** record, uint32_t timeoutMs);
/** Gives back a frame that U3V_getBuffer handed out; -1 for one that is not out. */
QX_API int U3V_queueBuffer(uint64_t handle, uint64_t record);
/** Frames not whole, and frames the camera had to drop. */
QX_API int U3V_getLostFrameCount(uint64_t handle, uint32_t* count);
QX_API int U3V_getStreamStatistics(uint64_t handle, U3VStreamStats* statistics);
QX_API int U3V_resetStreamStatistics(uint64_t handle);
/** Drops the frames that arrived and were not fetched; their buffers take the next frames. */
QX_API int U3V_clearFrameBuffer(uint64_t handle);
typedef struct U3VMsgConfig {
    uint32_t bufferCount; /**< at least 2 */
    uint32_t bufferSize;  /**< rounded up to a multiple of 1024, then 1024 added */
} U3VMsgConfig;

/**
 * Starts taking the camera's event packets into a ring of `config->bufferCount` message buffers of
 * `config->bufferSize` bytes each; adjusts `config` in place. -1 when it runs already.
 */
QX_API int U3V_startMsgEvent(uint64_t handle, U3VMsgConfig* config);
/** Stops it, and frees the ring: records still out are no longer valid. */
QX_API int U3V_stopMsgEvent(uint64_t handle);

/** A message buffer that the driver filled with one event packet, which lies `packetOffset` bytes after the record. */
typedef struct U3VMsgRecord {
    uint32_t reserved0;
    uint32_t packetOffset;
    uint32_t packetLength; /**< bytes that arrived */
    uint32_t reserved1;
} U3VMsgRecord;

/**
 * Waits for the next event packet and hands out its buffer in place: `*record` is the address of its U3VMsgRecord,
 * and is written only on success. The buffer stays the caller's until U3V_queueMsgEventBuffer gives it back.
 */
QX_API int U3V_getMsgEventBuffer(uint64_t handle, uint64_t* record, uint32_t timeoutMs);
/** Gives back a buffer that U3V_getMsgEventBuffer handed out; -1 for one that is not out. */
QX_API int U3V_queueMsgEventBuffer(uint64_t handle, uint64_t record);

typedef struct U3VMsgStats {
    uint32_t eventReceived;
    uint32_t lostPacketEvent; /**< transfers of the event endpoint that failed or stalled */
    uint32_t overrideEvent;   /**< always 0: over USB a packet waits in the camera until a buffer is free */
    uint32_t missingBlock;    /**< always 0 */
    uint8_t reserved[32];
} U3VMsgStats;

/** The counters of the message ring; -1, with `statistics` zero-filled, when there is no ring. */
QX_API int U3V_getMsgEventStatistics(uint64_t handle, U3VMsgStats* statistics);
/** Zeroes them; -1 when there is no ring. */
QX_API int U3V_resetMsgEventStatistics(uint64_t handle);
/** Sets or, with null, clears the callback. When this returns after a clear, the former callback is not running. */
QX_API int U3V_setStreamEventCallback(uint64_t handle, U3VStreamEventCallback callback, void* user);
/** Sets 16 and returns 0. */
QX_API int U3V_getMaxBufferCount(uint64_t handle, uint32_t* count);
/** "2.0.0.377133" */
QX_API const char* U3V_getVersion(void);
/** The version of libusb that the driver runs on; null when there is none. */
QX_API const char* U3V_getDriverVersion(void);

#ifdef __cplusplus
}
#endif
