#pragma once

/*
 * The driver of the CameraLink capture card, a PCIe frame grabber with up to four CameraLink ports. A handle is bound
 * to one port of one board: through it go the board's information, the bytes of the camera's serial channel (GenCP),
 * the stream of images into the driver's buffers, software triggers, statistics and the camera's event packets.
 *
 *     PCIE_CL_openDevice, PCIE_CL_startStream, { PCIE_CL_getBuffer, PCIE_CL_queueBuffer },
 *     PCIE_CL_stopStream, PCIE_CL_closeDevice
 *
 * Any thread may call any function. Each returns 0 or one of the negative codes below, unless it says otherwise; none
 * sets the last error or writes a log. Records are little-endian. No card driver exists for Linux yet:
 * PCIE_CL_getNumDevices then finds no card, and PCIE_CL_getDriverVersion gives null.
 */

#include "qxsdk/export.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint64_t PCIE_CL_HANDLE; /**< 0 is no handle. */

enum {
    PCIE_CL_OK = 0,
    PCIE_CL_E_REQUEST = -1001,        /**< the device cannot be opened, memory cannot be set up, or a request failed */
    PCIE_CL_E_STREAM_STATE = -1002,   /**< already streaming, not streaming, or no stream made yet */
    PCIE_CL_E_HANDLE = -1006,         /**< no handle, one that is not open, or no event channel yet */
    PCIE_CL_E_ARGUMENT = -1009,       /**< an argument is missing or out of range, or the buffer is not out */
    PCIE_CL_E_TIMEOUT = -1011,        /**< nothing came within the time-out */
    PCIE_CL_E_NO_BUFFER = -1013,      /**< the driver answered a get-buffer request without a buffer */
    PCIE_CL_E_TEXT_TOO_SMALL = -1016, /**< the size is set to what is needed */
    PCIE_CL_E_INDEX = -1017,          /**< no device with that index */
    PCIE_CL_E_NO_SLOT = -1020,        /**< as many get-buffer requests wait as there are buffers */
    PCIE_CL_E_MEMORY = -1021
};

typedef struct CLCardOpenInfo {
    uint32_t port;        /**< 0 to 3 */
    char devicePath[316]; /**< as PCIE_CL_getDeviceID gives it; not empty, NUL-terminated */
} CLCardOpenInfo;

typedef struct CLCardPortPair {
    uint32_t port;
    uint32_t comNumber; /**< of the serial port that the driver gives the camera link */
} CLCardPortPair;

typedef struct CLCardBoardInfo {
    uint32_t boardMode; /**< 0 one port, 1 or 2 two ports, 3 four ports; any other value none */
    CLCardPortPair ports[4];
    uint32_t tm; /**< 0 or 1 */
    uint32_t mps;
    uint8_t reserved[44];
} CLCardBoardInfo;

typedef struct CLCardBoardSetting {
    uint32_t tm;
    uint8_t serialNumber[64]; /**< the camera's serial-number register on port 0, or zero */
    uint8_t reserved[28];
} CLCardBoardSetting;

typedef struct CLCardStreamParam {
    uint32_t bufferSize;  /**< of the image data, in bytes */
    uint32_t bufferCount; /**< at most 32: more is written back as 32 */
} CLCardStreamParam;

#pragma pack(push, 4)
typedef struct CLCardStreamStatistics {
    uint32_t firstCounter;
    uint32_t zero;
    uint32_t overriddenImages;
    uint32_t missingBlocks;
    uint32_t imagesReceived;
    double fps;
    double bandwidth; /**< in megabits per second */
    uint32_t missingInterrupts;
    uint32_t dmaBufferCount;
    uint32_t missingInterruptsCompleted;
    uint8_t reserved[16];
} CLCardStreamStatistics;
#pragma pack(pop)

typedef struct CLCardEventParam {
    uint32_t bufferSize;  /**< at most 1024: more is written back as 1024 */
    uint32_t bufferCount; /**< at least 2, at most 582: out of range is written back */
    uint8_t reserved[32];
} CLCardEventParam;

typedef struct CLCardEventBuffer {
    uint32_t length; /**< of the event data */
    uint32_t reserved;
    const uint8_t* data;
} CLCardEventBuffer;

typedef struct CLCardStreamEvent {
    uint32_t first;
    uint32_t second;
    uint64_t third;
    uint64_t fourth;
    uint8_t reserved[40];
} CLCardStreamEvent;

/** Runs on the client's notification thread. */
typedef void (*PCIE_CL_StreamEventCallback)(PCIE_CL_HANDLE handle, CLCardStreamEvent* event, void* user);

QX_API const char* PCIE_CL_getVersion(void);
/** Null when no driver is installed. */
QX_API const char* PCIE_CL_getDriverVersion(void);
QX_API int32_t PCIE_CL_getNumDevices(uint32_t* count);
/** With a null buffer only the size needed is given. */
QX_API int32_t PCIE_CL_getDeviceID(uint32_t index, char* buffer, uint32_t* size);
QX_API int32_t PCIE_CL_openDevice(const CLCardOpenInfo* info, PCIE_CL_HANDLE* handle);
QX_API int32_t PCIE_CL_closeDevice(PCIE_CL_HANDLE handle);
QX_API int32_t PCIE_CL_getDeviceInfo(PCIE_CL_HANDLE handle, CLCardBoardInfo* info);
QX_API int32_t PCIE_CL_setDeviceInfo(PCIE_CL_HANDLE handle, const CLCardBoardSetting* setting);
/** Sends *size bytes to the camera's serial channel. */
QX_API int32_t PCIE_CL_writeRegister(PCIE_CL_HANDLE handle, const uint8_t* data, uint32_t* size, uint32_t timeoutMs);
/** Receives the camera's next packet, at most *size bytes; *size becomes the number received. */
QX_API int32_t PCIE_CL_readRegister(PCIE_CL_HANDLE handle, uint8_t* buffer, uint32_t* size, uint32_t timeoutMs);
QX_API int32_t PCIE_CL_startStream(PCIE_CL_HANDLE handle, CLCardStreamParam* param, uint32_t grabStrategy);
QX_API int32_t PCIE_CL_stopStream(PCIE_CL_HANDLE handle);
/**
 * The address of a filled buffer: a 1024-byte frame header, then the image. It stays the caller's until
 * PCIE_CL_queueBuffer, and readable until PCIE_CL_closeDevice.
 */
QX_API int32_t PCIE_CL_getBuffer(PCIE_CL_HANDLE handle, uint64_t* address, uint32_t timeoutMs);
QX_API int32_t PCIE_CL_queueBuffer(PCIE_CL_HANDLE handle, uint64_t address);
QX_API int32_t PCIE_CL_setStreamEventCallback(PCIE_CL_HANDLE handle, PCIE_CL_StreamEventCallback callback, void* user);
/** Values below 255. */
QX_API int32_t PCIE_CL_softTrigger(PCIE_CL_HANDLE handle, int32_t value);
QX_API int32_t PCIE_CL_getStreamStatistics(PCIE_CL_HANDLE handle, CLCardStreamStatistics* statistics);
QX_API int32_t PCIE_CL_resetStreamStatistics(PCIE_CL_HANDLE handle);
QX_API int32_t PCIE_CL_clearFrameBuffer(PCIE_CL_HANDLE handle);
QX_API int32_t PCIE_CL_openEvent(PCIE_CL_HANDLE handle, CLCardEventParam* param);
QX_API int32_t PCIE_CL_getEventBuffer(PCIE_CL_HANDLE handle, CLCardEventBuffer* buffer, uint32_t timeoutMs);
QX_API int32_t PCIE_CL_queueEventBuffer(PCIE_CL_HANDLE handle);
QX_API int32_t PCIE_CL_closeEvent(PCIE_CL_HANDLE handle);

#ifdef __cplusplus
}
#endif
