#pragma once

/*
 * The driver of PCIe cameras. The library uses these functions for its PCIe cameras without being asked; other programs
 * may use them too.
 *
 *     PCIE_getNumDevices, PCIE_getDeviceID, PCIE_openDevice,
 *     { PCIE_writeRegister, PCIE_readRegister }                     control packets, one at a time
 *     PCIE_startStream, { PCIE_getBuffer, PCIE_queueBuffer }, PCIE_stopStream,
 *     PCIE_closeDevice
 *
 * Any thread may call any function; several threads may wait in PCIE_getBuffer at once, up to the buffer count. Each
 * returns 0 or one of the negative codes below, unless it says otherwise; none sets the last error or writes a log.
 * No PCIe camera driver exists for Linux yet: PCIE_getNumDevices then finds no device.
 */

#include "qxsdk/export.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint64_t PCIE_HANDLE; /**< 0 is no handle. */

enum {
    PCIE_OK = 0,
    PCIE_E_REQUEST = -1001,        /**< the device cannot be opened, a request failed, or a stream cannot be set up */
    PCIE_E_STREAM_STATE = -1002,   /**< already streaming, not streaming, or no stream set up yet */
    PCIE_E_HANDLE = -1006,         /**< no handle, or one that is not open */
    PCIE_E_ARGUMENT = -1009,       /**< an argument is missing or out of range, or the buffer is not out */
    PCIE_E_TIMEOUT = -1011,        /**< nothing came within the time-out */
    PCIE_E_NO_BUFFER = -1013,      /**< the driver answered a get-buffer request without a buffer */
    PCIE_E_TEXT_TOO_SMALL = -1016, /**< the size is set to what is needed */
    PCIE_E_INDEX = -1017,          /**< no device with that index */
    PCIE_E_NO_SLOT = -1020,        /**< as many get-buffer requests wait as there are buffers */
    PCIE_E_MEMORY = -1021
};

/** The driver's stream counters. Packed as the driver's record is. */
typedef struct PCIeStreamStatistics {
    uint32_t errorImage;
    uint32_t lostPacketImage;
    uint32_t overrideImage;
    uint32_t missingBlock;
    uint32_t imageReceived;
    double fps;       /**< frames per second */
    double bandwidth; /**< Mbit/s */
    uint8_t reserved[32];
} __attribute__((packed)) PCIeStreamStatistics;

/** A device event as the driver tells it; what the values mean is the driver's. */
typedef struct PCIeEventRecord {
    uint32_t first;
    uint32_t second;
    uint64_t third;
    uint64_t fourth;
    uint8_t reserved[40];
} PCIeEventRecord;

/**
 * Runs on the client's notification thread, outside any lock of the client, so it may call the client; its result is
 * ignored. The record is valid during the call.
 */
typedef int (*PCIE_EventCallback)(PCIE_HANDLE handle, const PCIeEventRecord* record, void* user);

/** "1.0.0.$WCREV$", in static storage. */
QX_API const char* PCIE_getVersion(void);
/** "major.minor.build.revision" of the driver, or null when none is installed. The next call overwrites the text. */
QX_API const char* PCIE_getDriverVersion(void);

/** Lists the devices present, for PCIE_getDeviceID, and writes their number. */
QX_API int32_t PCIE_getNumDevices(uint32_t* count);
/**
 * Copies path `index` of the last listing with its zero. *size is set to what is needed; a null buffer only asks for
 * that.
 */
QX_API int32_t PCIE_getDeviceID(uint32_t index, char* buffer, uint32_t* size);

QX_API int32_t PCIE_openDevice(const char* path, PCIE_HANDLE* handle);
/** Stops the stream first. A call in progress on the handle on another thread keeps the device until it returns. */
QX_API int32_t PCIE_closeDevice(PCIE_HANDLE handle);

/** Sends one control packet of *length bytes, and waits until it is sent. */
QX_API int32_t PCIE_writeRegister(PCIE_HANDLE handle, const uint8_t* data, const uint32_t* length);
/**
 * Receives the device's next control packet into the first *length bytes of the buffer, which are zeroed first. The
 * packet tells its own length: *length is not changed.
 */
QX_API int32_t PCIE_readRegister(PCIE_HANDLE handle, uint8_t* buffer, const uint32_t* length, uint32_t timeoutMs);

/**
 * Gives the driver `bufferCount` buffers of its own for frames of up to `bufferSize` bytes, and starts the stream. A
 * later start with the same size and count keeps them.
 */
QX_API int32_t PCIE_startStream(PCIE_HANDLE handle, uint32_t bufferSize, uint32_t bufferCount);
QX_API int32_t PCIE_stopStream(PCIE_HANDLE handle);
/**
 * Waits for the next filled buffer and writes its address (0 first). The buffer is the driver's: a 1024-byte leader,
 * the pixels, then a trailer. It stays the caller's until PCIE_queueBuffer, and readable until PCIE_closeDevice.
 */
QX_API int32_t PCIE_getBuffer(PCIE_HANDLE handle, uint64_t* buffer, uint32_t timeoutMs);
/** Gives a buffer that PCIE_getBuffer handed out back to the driver, once. */
QX_API int32_t PCIE_queueBuffer(PCIE_HANDLE handle, uint64_t buffer);

/**
 * Installs the device's event callback, or with null removes it; on return a removed callback is no longer running,
 * unless it is the caller.
 */
QX_API int32_t PCIE_setEventCallback(PCIE_HANDLE handle, PCIE_EventCallback callback, void* user);
/** `value` below 255. */
QX_API int32_t PCIE_softTrigger(PCIE_HANDLE handle, int32_t value);
/** Zeroes the record, then fills it, once a stream has been set up. */
QX_API int32_t PCIE_getStreamStatistics(PCIE_HANDLE handle, PCIeStreamStatistics* statistics);
QX_API int32_t PCIE_resetStreamStatistics(PCIE_HANDLE handle);

#ifdef __cplusplus
}
#endif
