#pragma once

/*
 * The driver of the PCIe GigE capture card, a board with up to four Gigabit Ethernet ports to which GigE Vision cameras
 * are plugged. The library uses these functions for the card and the cameras behind it without being asked.
 *
 * A handle is opened for one port and one purpose (the open kind): the card's own control channel, discovery on a port,
 * forcing a camera's address, or the control connection to one camera, whose stream it then carries.
 *
 *     PCIE_GIGE_openDevice, PCIE_GIGE_startStream, { PCIE_GIGE_getBuffer, PCIE_GIGE_queueBuffer },
 *     PCIE_GIGE_stopStream, PCIE_GIGE_closeDevice
 *
 * Any thread may call any function. Each returns 0 or one of the negative codes below, unless it says otherwise; none
 * sets the last error or writes a log. Records are in host byte order unless a field says otherwise. No card driver
 * exists for Linux yet: PCIE_GIGE_getNumDevices then finds no card.
 */

#include "qxsdk/export.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint64_t PCIE_GIGE_HANDLE; /**< 0 is no handle. */

enum {
    PCIE_GIGE_OK = 0,
    PCIE_GIGE_E_REQUEST = -1001,        /**< the device cannot be opened, or a request failed */
    PCIE_GIGE_E_STREAM_STATE = -1002,   /**< already streaming, not streaming, or no stream made yet */
    PCIE_GIGE_E_HANDLE = -1006,         /**< no handle, or one that is not open */
    PCIE_GIGE_E_ARGUMENT = -1009,       /**< an argument is missing or out of range, or the buffer is not out */
    PCIE_GIGE_E_REFUSED = -1010,        /**< the driver refused the request at once */
    PCIE_GIGE_E_TIMEOUT = -1011,        /**< nothing came within the time-out */
    PCIE_GIGE_E_NO_BUFFER = -1013,      /**< the driver answered a get-buffer request without a buffer */
    PCIE_GIGE_E_TEXT_TOO_SMALL = -1016, /**< the size is set to what is needed */
    PCIE_GIGE_E_INDEX = -1017,          /**< no device with that index */
    PCIE_GIGE_E_NO_SLOT = -1020,        /**< as many get-buffer requests wait as there are buffers */
    PCIE_GIGE_E_MEMORY = -1021
};

/** Open kinds. */
enum {
    PCIE_GIGE_OPEN_CARD_INFO = 1,
    PCIE_GIGE_OPEN_BOARD = 2,
    PCIE_GIGE_OPEN_DISCOVERY = 4,
    PCIE_GIGE_OPEN_FORCE_IP = 8,
    PCIE_GIGE_OPEN_CAMERA = 16
};

typedef struct SGigECardOpenParam {
    uint16_t openKind;
    uint16_t port;          /**< 0 to 3 */
    char devicePath[256];   /**< as PCIE_GIGE_getDeviceID gives it; not empty */
    uint32_t cameraAddress; /**< kinds 8 and 16: the camera's IPv4 address */
    uint16_t cameraPort;    /**< kinds 8 and 16: the camera's GVCP port */
    uint8_t cameraMac[6];   /**< kind 8 */
    uint8_t reserved[60];
} SGigECardOpenParam;

typedef struct SGigECardDeviceInfo {
    uint32_t portCount; /**< 1, 2 or 4 */
    uint32_t tm;
    uint32_t mps;
    uint32_t maxPacketSize; /**< the largest stream packet that the card can take */
    uint8_t reserved[44];
} SGigECardDeviceInfo;

typedef struct SGigECardSetInfo {
    uint8_t serialNumber[32];
    uint8_t reserved[60];
} SGigECardSetInfo;

typedef struct SGigECardBoardNetInfo {
    uint32_t address;
    uint16_t gvcpPort;
    uint8_t mac[6];
    uint8_t reserved[16];
} SGigECardBoardNetInfo;

typedef struct SGigECardCameraList {
    uint8_t discoveryCommand[8]; /**< the GVCP DISCOVERY_CMD header to broadcast, in network order */
    uint32_t collectMs;          /**< how long to collect answers */
    uint32_t count;              /**< answers, at most 8 */
    uint8_t answers[8][1024];    /**< each a DISCOVERY_ACK as received */
    uint8_t reserved[56];
} SGigECardCameraList;

/** A FORCEIP_CMD for a camera, behind the driver's own prefix. */
typedef struct SGigECardForceIpRequest {
    uint8_t reserved[8];
    uint32_t length;     /**< bytes of the record that go to the driver: 16 + the command's */
    uint32_t waitMs;     /**< how long to wait for the camera's acknowledge */
    uint8_t command[64]; /**< the FORCEIP_CMD, in network order */
} SGigECardForceIpRequest;

typedef struct SGigECardUdpRequest {
    uint8_t payload[984];
    uint32_t length;     /**< of the payload, at most 982 */
    uint32_t waitMs;     /**< how long to wait for the packet that comes back */
    uint16_t cardPort;   /**< the source port on the card; not 0 */
    uint16_t cameraPort; /**< the destination port on the camera; not 0 */
    uint8_t reserved[40];
} SGigECardUdpRequest;

typedef struct SGigECardUdpTarget {
    uint32_t cardAddress;
    uint32_t cameraAddress;
    uint16_t cardPort;
    uint16_t cameraPort;
    uint8_t reserved[40];
} SGigECardUdpTarget;

typedef struct SGigECardStreamConfig {
    uint32_t frameSize;   /**< bytes; not 0 */
    uint32_t bufferCount; /**< not 0 */
    uint32_t packetSize;
} SGigECardStreamConfig;

typedef struct SGigECardStreamStatistics {
    uint32_t counters[5]; /**< image errors, lost-packet blocks, overridden blocks, missing blocks, images */
    double fps;
    double bandwidth; /**< Mbit/s */
    uint8_t reserved[28];
} __attribute__((packed)) SGigECardStreamStatistics;

/** Reserved: the driver raises no event yet. */
typedef void (*PCIE_GIGE_EventCallback)(PCIE_GIGE_HANDLE handle, uint32_t event, void* context);

/** The version of these functions. */
QX_API const char* PCIE_GIGE_getVersion(void);
/** The driver's version, valid until the next call; null when no driver is installed. */
QX_API const char* PCIE_GIGE_getDriverVersion(void);

/** Finds the cards present, whose paths PCIE_GIGE_getDeviceID then gives by index. */
QX_API int32_t PCIE_GIGE_getNumDevices(uint32_t* count);
/** Copies the path with its NUL. The size is set to what is needed, also when the buffer is null or too small. */
QX_API int32_t PCIE_GIGE_getDeviceID(uint32_t index, char* buffer, uint32_t* size);

QX_API int32_t PCIE_GIGE_openDevice(const SGigECardOpenParam* param, PCIE_GIGE_HANDLE* handle);
/** Stops the stream first. Calls already running on the handle finish; later ones get PCIE_GIGE_E_HANDLE. */
QX_API int32_t PCIE_GIGE_closeDevice(PCIE_GIGE_HANDLE handle);

QX_API int32_t PCIE_GIGE_getDeviceInfo(PCIE_GIGE_HANDLE handle, SGigECardDeviceInfo* info);
QX_API int32_t PCIE_GIGE_setDeviceInfo(PCIE_GIGE_HANDLE handle, const SGigECardSetInfo* info);
/** Gives the handle's card port its address, GVCP port and MAC address. */
QX_API int32_t PCIE_GIGE_froceBoardIp(PCIE_GIGE_HANDLE handle, const SGigECardBoardNetInfo* info);

/** Sends a command packet to the card's own control channel. */
QX_API int32_t PCIE_GIGE_writeBoardRegister(PCIE_GIGE_HANDLE handle, const void* data, const uint32_t* length);
/** Receives the card's next answer packet; bytes beyond the packet are zero. */
QX_API int32_t PCIE_GIGE_readBoardRegister(PCIE_GIGE_HANDLE handle, void* buffer, const uint32_t* length,
                                           uint32_t timeoutMs);

QX_API int32_t PCIE_GIGE_setEventCallback(PCIE_GIGE_HANDLE handle, PCIE_GIGE_EventCallback callback, void* context);
/** Values 0 to 254. */
QX_API int32_t PCIE_GIGE_softTrigger(PCIE_GIGE_HANDLE handle, int32_t value);

/** Broadcasts the discovery command on the handle's port and collects the answers. One discovery per port at a time. */
QX_API int32_t PCIE_GIGE_enumCameras(PCIE_GIGE_HANDLE handle, SGigECardCameraList* list);
/** Sends the FORCEIP command and gives the camera's acknowledge. */
QX_API int32_t PCIE_GIGE_froceCameraIp(PCIE_GIGE_HANDLE handle, const SGigECardForceIpRequest* request, void* answer,
                                       const uint32_t* answerSize);
/** Sends one datagram from the card and gives the size of the packet that comes back. */
QX_API int32_t PCIE_GIGE_negotiatePacketSize(PCIE_GIGE_HANDLE handle, const SGigECardUdpRequest* request,
                                             uint16_t* receivedSize);
/** Sends one datagram to the target. */
QX_API int32_t PCIE_GIGE_writeCameraRegisterUDP(PCIE_GIGE_HANDLE handle, const void* data, const uint32_t* length,
                                                SGigECardUdpTarget target);
/** Sends one GVCP datagram to the handle's camera. */
QX_API int32_t PCIE_GIGE_writeCameraRegister(PCIE_GIGE_HANDLE handle, const void* data, const uint32_t* length);
/** Receives the next datagram from the handle's camera; bytes beyond it are zero. */
QX_API int32_t PCIE_GIGE_readCameraRegister(PCIE_GIGE_HANDLE handle, void* buffer, const uint32_t* length,
                                            uint32_t timeoutMs);

/** Starts filling buffers with the camera's blocks. The grab strategy is passed to the driver. */
QX_API int32_t PCIE_GIGE_startStream(PCIE_GIGE_HANDLE handle, const SGigECardStreamConfig* config,
                                     uint32_t grabStrategy);
/** Ends every PCIE_GIGE_getBuffer that waits. */
QX_API int32_t PCIE_GIGE_stopStream(PCIE_GIGE_HANDLE handle);
/**
 * Waits for a filled buffer, which is the caller's until PCIE_GIGE_queueBuffer, and readable until
 * PCIE_GIGE_closeDevice. Up to the buffer count may wait.
 */
QX_API int32_t PCIE_GIGE_getBuffer(PCIE_GIGE_HANDLE handle, uint64_t* address, uint32_t timeoutMs);
/** Gives a buffer back for filling; PCIE_GIGE_E_ARGUMENT for one that is not out. */
QX_API int32_t PCIE_GIGE_queueBuffer(PCIE_GIGE_HANDLE handle, uint64_t address);
QX_API int32_t PCIE_GIGE_getStreamStatistics(PCIE_GIGE_HANDLE handle, SGigECardStreamStatistics* statistics);
QX_API int32_t PCIE_GIGE_resetStreamStatistics(PCIE_GIGE_HANDLE handle);
/** Drops the blocks filled and not yet handed out. */
QX_API int32_t PCIE_GIGE_clearFrameBuffer(PCIE_GIGE_HANDLE handle);

#ifdef __cplusplus
}
#endif
