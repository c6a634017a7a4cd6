#pragma once

/*
 * The GigE Vision packet-filter driver, for programs that control a camera themselves. The library uses it for its own
 * streams without being asked.
 *
 * The driver takes one stream channel's packets off an adapter, reassembles them, asks for lost ones again and counts.
 * It runs inside the process, and is installed on an adapter exactly when the process has CAP_NET_RAW.
 *
 *     bindFilter, setFilterInfo, startFilter, { getDataItem, releaseDataItem }, stopFilter, unbindFilter
 *
 * Any thread may call any function. A function that takes a handle gives false for one that is not bound; those that
 * set or read a value also give false before setFilterInfo. None sets the last error.
 */

#include "qxsdk/export.h"

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct SFilterInfo {
    uint32_t payloadSize; /**< Bytes of one frame. */
    uint32_t bufferCount; /**< 1 to 575. */
    uint32_t packetSize;  /**< UDP payload bytes of a full stream packet. */
    uint16_t channel;
    uint16_t controlPort; /**< The host's port of the control channel; resend requests are sent from it. */
    uint8_t monitor;      /**< 1 when the device was opened with Monitor access. */
    uint32_t deviceIp;    /**< Network byte order. Packets from any other sender are ignored. */
} SFilterInfo;

/** One frame. The offsets count from the item's own address; leader and trailer are whole GVSP packets. */
typedef struct SFilterDataItem {
    uint32_t leaderOffset;
    uint32_t leaderLength;
    uint32_t payloadOffset;
    uint32_t payloadLength;
    uint32_t trailerOffset;
    uint32_t trailerLength;
    uint64_t blockId;
    uint64_t timeStamp;
    uint16_t eventDetail;
    uint16_t status;      /**< 0 in every item that is handed out. */
    uint32_t receiveTime; /**< Microseconds from the first packet to the last. */
} SFilterDataItem;

typedef struct SStreamControlInfo {
    uint32_t interPacketTimeout; /**< Milliseconds of silence before lost packets are asked for again; 0: never. */
    uint8_t reserved[60];
} SStreamControlInfo;

typedef struct SFilterStatistics {
    uint32_t lostPacket;
    uint32_t resendPacket;
    uint32_t resendRequest;
    uint32_t redundantPacket;
    uint32_t recoveredPacket;
    uint32_t invalidFormatPacket;
    uint32_t imageError; /**< Frames that the device marked as bad, or that did not fit their buffer. */
    uint32_t lostPacketBlock;
    uint32_t overrideImage;
    uint32_t tooManyConsecutiveResendsBlock;
    uint32_t tooManyLostPacketBlock;
    uint32_t tooManyResendRequestsBlock; /**< These are counted in lostPacketBlock too. */
    uint32_t missingBlockID;
    uint32_t imageReceived;
    double fps;
    double bandwidth; /**< Mbit/s. */
    uint8_t reserved[56];
} SFilterStatistics;

typedef struct SFilterStreamEvent {
    /** 2 a frame was overridden, 3 packets lost, 4 image error, 6 too many consecutive resends, 7 too many lost
       packets, 8 too many resend requests. */
    uint32_t event;
    uint32_t channel;
    uint64_t blockId;
    uint64_t timeStamp;
    uint32_t detail; /**< The GVSP status. */
    uint8_t reserved[36];
} SFilterStreamEvent;

/** Runs on the notification thread, or within getDataItem. The record is valid during the call. */
typedef void (*FilterStreamCallback)(uint64_t handle, const SFilterStreamEvent* event, void* user);

/** Runs on the notification thread. Event 0: the adapter's link went down. */
typedef void (*FilterNetworkCallback)(uint64_t handle, int32_t event, void* user);

/** Whether the driver serves the adapter with this MAC address of six bytes. */
QX_API bool isDriverInstalled(const uint8_t* mac);

/** Claims the stream packets for `port` of the adapter. Keep a UDP socket bound to that port. No handle is reused. */
QX_API bool bindFilter(const uint8_t* mac, uint16_t port, uint64_t* handle);

/** Stops filtering and removes the callbacks. Items that are out stay readable until releaseDataItem. */
QX_API bool unbindFilter(uint64_t handle);

/** Makes the buffers. False while filtering. New buffers come with all settings below at their defaults. */
QX_API bool setFilterInfo(uint64_t handle, const SFilterInfo* info);

/** Whether lost packets are asked for. On by default. */
QX_API bool setNeedResend(uint64_t handle, uint8_t on);

/** A frame is given up when more than this many packets in a row are lost. 0, the default, sets no limit. */
QX_API bool setSingleResendMaxPacketNum(uint64_t handle, uint32_t packets);

/** A frame is given up when it lacks more than this many packets. 0, the default, sets no limit. */
QX_API bool setMaxLostPacketNum(uint64_t handle, uint32_t packets);

/** A frame is given up when this many requests, one inter-packet time-out apart, have not completed it. */
QX_API bool setResendRequestRetryByPacket(uint64_t handle, uint32_t retries);

QX_API bool getStreamControlInfo(uint64_t handle, SStreamControlInfo* info);
QX_API bool setStreamControlInfo(uint64_t handle, const SStreamControlInfo* info);

/** Zeroes the counters. Strategy 1 hands out only the newest frame, 2 only one that begins after getDataItem was
    called, any other every frame in turn. False when started already. */
QX_API bool startFilter(uint64_t handle, uint32_t grabStrategy);

/** Ends every getDataItem that waits. True for any bound handle. */
QX_API bool stopFilter(uint64_t handle);

/** Drops the frames that have not been handed out. */
QX_API bool clearFrameBuffer(uint64_t handle);

/** Waits for a frame and gives the address of its SFilterDataItem, or 0. The item is the caller's until
    releaseDataItem. A frame that is too large is lost, and its buffer enlarged for the next. */
QX_API bool getDataItem(uint64_t handle, uint32_t timeoutMs, uint64_t* item);

/** False for an item that is not out. After unbindFilter it is false too, but frees the item. */
QX_API bool releaseDataItem(uint64_t handle, uint64_t item);

QX_API bool getLostFrameCount(uint64_t handle, uint32_t* count);
QX_API bool getStreamStatistics(uint64_t handle, SFilterStatistics* statistics);
QX_API bool resetStreamStatistics(uint64_t handle);

/** Null removes the callback. On return the former one is not running, unless it is the caller. */
QX_API bool setStreamEventCallback(uint64_t handle, FilterStreamCallback callback, void* user);
QX_API bool setNetworkEventCallback(uint64_t handle, FilterNetworkCallback callback, void* user);

/** The version of these functions. */
QX_API const char* getVersion(void);

/** The driver's version, valid until the calling thread asks again or ends; null when it is not installed. */
QX_API const char* getDriverVersion(void* unused);

#ifdef __cplusplus
}
#endif
