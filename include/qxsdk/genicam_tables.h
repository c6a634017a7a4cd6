/* The function-table C interface of QXSDK.
 *
 * Every object is a structure of function pointers, a "table". Call an operation through its slot and pass the table
 * itself first:
 *
 *     GENICAM_System* system;
 *     GENICAM_Camera* cameras;
 *     uint32_t count;
 *     GENICAM_getSystemInstance(&system);
 *     if (system->discovery(system, &cameras, &count, GENICAM_INTERFACE_ALL) == 0 && count > 0)
 *         cameras[0].connect(&cameras[0], GENICAM_ACCESS_CONTROL);
 *
 * Slot 0 is private; the slots called `reserved` are null. The slot positions and the sizes of the tables and records
 * are part of the interface, and are checked at the end of this file.
 *
 * Results. An operation answers 0 for success or yes, and -1 for failure or no, unless its comment says otherwise. A
 * failure, a null table and a null argument all give the failure value, and a line in the library's log. A text is
 * zero-terminated, has at most 255 characters, and lasts until the same operation is called again on the same table.
 *
 * Ownership. A GENICAM_create function answers 0 and stores a new table whose count is 1, or answers -1 and leaves the
 * out pointer alone. addRef adds an owner; release removes one, and the last release frees the table. A table lives on
 * its own: releasing a camera table does not end the tables made from it, nor the reverse.
 *
 * Threads. Any thread may call anything, except two calls of one text operation of one table at once. Procedures run
 * on the library's threads, as their types say; they may call back into this interface, and may unsubscribe or detach
 * themselves.
 */
#pragma once

#include "qxsdk/export.h"

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** A row of a list of texts, as operations that fill the caller's memory write it: at most 255 characters and a zero.
 */
typedef char GENICAM_TextRow[256];

/* ---- Numbers ---- */

/** Camera types, as GENICAM_Camera.getType and GENICAM_DeviceInfo.cameraType give them. */
typedef enum GENICAM_ECameraType {
    GENICAM_CAMERA_GIGE = 0,
    GENICAM_CAMERA_USB3 = 1,
    GENICAM_CAMERA_CL = 2,
    GENICAM_CAMERA_PCIE = 3,
    GENICAM_CAMERA_GENTL = 5,
    GENICAM_CAMERA_CL_CAPTURE_CARD = 6,
    GENICAM_CAMERA_CL_CARD_CAMERA = 7,
    GENICAM_CAMERA_CXP_CAPTURE_CARD = 8,
    GENICAM_CAMERA_CXP_CAMERA = 9,
    GENICAM_CAMERA_GIGE_CAPTURE_CARD = 10,
    GENICAM_CAMERA_GIGE_CARD_CAMERA = 11,
    GENICAM_CAMERA_UNDEFINED = 255 /**< the camera is gone */
} GENICAM_ECameraType;

/** What a discovery searches. */
typedef enum GENICAM_EInterfaceType {
    GENICAM_INTERFACE_GIGE = 0,
    GENICAM_INTERFACE_USB3 = 1,
    GENICAM_INTERFACE_CL = 2,
    GENICAM_INTERFACE_CL_CAPTURE_CARD = 6, /**< the cameras behind CameraLink capture cards */
    GENICAM_INTERFACE_ALL = 255            /**< GigE Vision, USB3 Vision, CameraLink and PCIe */
} GENICAM_EInterfaceType;

/** How a camera is opened, and what GENICAM_GigECamera.getAccessPermission tells. */
typedef enum GENICAM_ECameraAccessPermission {
    GENICAM_ACCESS_OPEN = 0,
    GENICAM_ACCESS_EXCLUSIVE = 1,
    GENICAM_ACCESS_CONTROL = 2,
    GENICAM_ACCESS_CONTROL_WITH_SWITCHOVER = 3,
    GENICAM_ACCESS_MONITOR = 4, /**< watch only: nothing is written to the camera */
    GENICAM_ACCESS_UNKNOWN = 254,
    GENICAM_ACCESS_UNDEFINED = 255
} GENICAM_ECameraAccessPermission;

/** How GENICAM_System.enumDevicesInfoEx looks for GigE Vision cameras. */
typedef enum GENICAM_EDiscoveryMode {
    GENICAM_DISCOVERY_BROADCAST = 0,
    GENICAM_DISCOVERY_UNICAST = 1, /**< asks the camera at GENICAM_DiscoveryModeInfo.unicastIp */
    GENICAM_DISCOVERY_EXTEND_BROADCAST = 2,
    GENICAM_DISCOVERY_EXTEND_UNICAST = 3
} GENICAM_EDiscoveryMode;

/** How GENICAM_StreamSource.startGrabbing hands out frames. */
typedef enum GENICAM_EGrabStrategy {
    GENICAM_GRAB_SEQUENTIAL = 0,    /**< oldest first */
    GENICAM_GRAB_LATEST_IMAGE = 1,  /**< only the newest, dropping the others */
    GENICAM_GRAB_UPCOMING_IMAGE = 2 /**< the next one that arrives after the call */
} GENICAM_EGrabStrategy;

/** GENICAM_UserSetControl's sets. */
typedef enum GENICAM_EConfigSet {
    GENICAM_CONFIG_SET_DEFAULT = 0,
    GENICAM_CONFIG_SET_USER_SET1 = 1,
    GENICAM_CONFIG_SET_USER_SET2 = 2,
    GENICAM_CONFIG_SET_INVALID = 3 /**< any other set, or no answer */
} GENICAM_EConfigSet;

/* ---- Records ---- */

/** The GigE Vision part of GENICAM_DeviceInfo. */
typedef struct GENICAM_GigEDeviceInfo {
    uint32_t accessPermission; /**< a GENICAM_ECameraAccessPermission */
    char reserved0[28];
    char macAddress[256];
    char ipAddress[256];
    char subnetMask[256];
    char defaultGateWay[256];
    char protocolVersion[256];
    char ipConfiguration[256];
    char reserved[2560];
} GENICAM_GigEDeviceInfo;

/** The USB3 Vision part of GENICAM_DeviceInfo. Each "is" field is 1 for yes and 0 for no. */
typedef struct GENICAM_UsbDeviceInfo {
    uint32_t isLowSpeedSupported;
    uint32_t isFullSpeedSupported;
    uint32_t isHighSpeedSupported;
    uint32_t isSuperSpeedSupported;
    uint32_t isDriverInstalled;
    char reserved0[12];
    char configurationValid[256];
    char genCPVersion[256];
    char u3vVersion[256];
    char deviceGUID[256];
    char familyName[256];
    char u3vSerialNumber[256];
    char speed[256];
    char maxPower[256];
    char reserved[2048];
} GENICAM_UsbDeviceInfo;

/** One camera that GENICAM_System.enumDevicesInfo found. A record that describes none has the type 255, empty texts and
 *  0xFFFFFFFF in the five numbers at the start of deviceSpecificInfo. */
typedef struct GENICAM_DeviceInfo {
    uint32_t cameraType; /**< a GENICAM_ECameraType */
    char reserved0[28];
    char cameraKey[256];
    char cameraName[256];
    char serialNumber[256];
    char vendorName[256];
    char modelName[256];
    char manufactureInfo[256];
    char deviceVersion[256];
    char reserved[2304];
    union {
        GENICAM_GigEDeviceInfo gigeInfo; /**< for GENICAM_CAMERA_GIGE */
        GENICAM_UsbDeviceInfo usbInfo;   /**< for GENICAM_CAMERA_USB3 */
        char reserved[4128];
    } deviceSpecificInfo;
} GENICAM_DeviceInfo;

/** What GENICAM_System.enumDevicesInfoEx needs for a mode. Addresses are dotted texts. Zero what the mode does not use.
 */
typedef struct GENICAM_DiscoveryModeInfo {
    union {
        char unicastIp[16]; /**< GENICAM_DISCOVERY_UNICAST */
        struct {
            uint32_t forceDiscovery;
            char vendorType[12];
        } extendInfo; /**< both extended modes */
    } modeInfo;
    char extendUnicastIp[16]; /**< GENICAM_DISCOVERY_EXTEND_UNICAST */
    uint64_t reserved;
} GENICAM_DiscoveryModeInfo;

/** A connection event. */
typedef struct GENICAM_SConnectArg {
    uint32_t event; /**< 0: the camera was lost; 1: it is back */
    uint32_t reserved[15];
} GENICAM_SConnectArg;

/** Something happened to a frame of the camera's stream. */
typedef struct GENICAM_SStreamArg {
    uint32_t channel;
    uint64_t blockID;
    uint64_t timestamp;
    uint32_t streamEventStatus; /**< 1 handed out, 3 lost packets, 4 marked bad, 5 channel broken, 6-8 given up */
    uint32_t status;
    uint32_t reserved[10];
} GENICAM_SStreamArg;

/** Features of the camera changed. Rows from paramCount on are zero. */
typedef struct GENICAM_SParamUpdateArg {
    uint32_t isPoll; /**< 1 when polling found the change */
    uint8_t reserved[40];
    GENICAM_TextRow paramNames[1000];
    uint32_t paramCount;
} GENICAM_SParamUpdateArg;

/** A GigE Vision camera sent an event. Rows from paramCount on are zero. */
typedef struct GENICAM_SMsgChannelArg {
    uint16_t eventID;
    uint16_t channelID;
    uint64_t blockID;
    uint64_t timestamp;
    uint8_t reserved[32];
    GENICAM_TextRow paramNames[1000];
    uint32_t paramCount;
} GENICAM_SMsgChannelArg;

/** The counters of a stream, as GENICAM_StreamSource.getStatisticsInfo gives them. */
typedef struct GENICAM_GigEStreamStatisticsInfo {
    uint32_t lostPacket;
    uint32_t resendPacket;
    uint32_t resendRequest;
    uint32_t redundantPacket;
    uint32_t recoveredPacket;
    uint32_t invalidFormatPacket;
    uint32_t reserved0[4];
    uint32_t imageError;
    uint32_t lostPacketBlock;
    uint32_t overrideImage;
    uint32_t tooManyConsecutiveResendsBlock;
    uint32_t tooManyLostPacketBlock;
    uint32_t tooManyResendRequestsBlock;
    uint32_t missingBlockID;
    uint32_t reserved1[4];
    uint32_t imageReceived;
    double fps;
    double bandwidth; /**< Mbit/s */
    uint32_t reserved2[4];
} GENICAM_GigEStreamStatisticsInfo;

typedef struct GENICAM_CompactStreamStatisticsInfo {
    uint32_t imageError;
    uint32_t lostPacketBlock;
    uint32_t overrideImage;
    uint32_t missingBlockID;
    uint32_t driverCounters[8];
    uint32_t imageReceived;
    double fps;
    double bandwidth; /**< Mbit/s */
    uint32_t reserved[12];
} GENICAM_CompactStreamStatisticsInfo;

typedef struct GENICAM_StreamStatisticsInfo {
    uint32_t cameraType; /**< 0 selects gige, any other compact */
    union {
        GENICAM_GigEStreamStatisticsInfo gige;
        GENICAM_CompactStreamStatisticsInfo compact;
    } statistics;
} GENICAM_StreamStatisticsInfo;

/* ---- Feature nodes ----
 *
 * A node is one feature of one camera. A node table comes from a GENICAM_create function or, by value, from a getter of
 * a control table; call its release exactly once in both cases (addRef does nothing). A node of a feature that the
 * camera lacks is made all the same: its isValid answers -1. A getter called on a null table gives a node of zeros,
 * which needs no release. The four questions answer 0 for yes and -1 for no, and log the no.
 *
 * Texts that a node writes into the caller's buffer (getValue of a string, getValueSymbol, getSymbolByValue) get no
 * terminator: *pMaxCnt is the buffer's size on the way in, and the number of bytes written on the way out. A text
 * longer than the buffer is refused, and neither the buffer nor *pMaxCnt changes. */

typedef struct GENICAM_BoolNode GENICAM_BoolNode;
struct GENICAM_BoolNode {
    void* priv;
    int (*addRef)(GENICAM_BoolNode* thiz);
    int (*release)(GENICAM_BoolNode* thiz);
    int (*getValue)(GENICAM_BoolNode* thiz, uint32_t* pVal); /**< 1 or 0, written only on success */
    int (*setValue)(GENICAM_BoolNode* thiz, uint32_t val);   /**< any but 0 is true */
    /** Whether the camera has the feature; whether its present state offers it; may read it; may write it. */
    int (*isValid)(GENICAM_BoolNode* thiz);
    int (*isAvailable)(GENICAM_BoolNode* thiz);
    int (*isReadable)(GENICAM_BoolNode* thiz);
    int (*isWriteable)(GENICAM_BoolNode* thiz);
    void* reserved[12];
};

typedef struct GENICAM_CmdNode GENICAM_CmdNode;
struct GENICAM_CmdNode {
    void* priv;
    int (*addRef)(GENICAM_CmdNode* thiz);
    int (*release)(GENICAM_CmdNode* thiz);
    int (*execute)(GENICAM_CmdNode* thiz); /**< returns once the camera has taken the command */
    int (*isValid)(GENICAM_CmdNode* thiz);
    int (*isAvailable)(GENICAM_CmdNode* thiz);
    int (*isReadable)(GENICAM_CmdNode* thiz);
    int (*isWriteable)(GENICAM_CmdNode* thiz);
    void* reserved[12];
};

typedef struct GENICAM_DoubleNode GENICAM_DoubleNode;
struct GENICAM_DoubleNode {
    void* priv;
    int (*addRef)(GENICAM_DoubleNode* thiz);
    int (*release)(GENICAM_DoubleNode* thiz);
    int (*getValue)(GENICAM_DoubleNode* thiz, double* pVal);
    int (*setValue)(GENICAM_DoubleNode* thiz, double val); /**< within the present limits */
    /** The present limits, which may follow other features. */
    int (*getMinVal)(GENICAM_DoubleNode* thiz, double* pMinVal);
    int (*getMaxVal)(GENICAM_DoubleNode* thiz, double* pMaxVal);
    int (*isValid)(GENICAM_DoubleNode* thiz);
    int (*isAvailable)(GENICAM_DoubleNode* thiz);
    int (*isReadable)(GENICAM_DoubleNode* thiz);
    int (*isWriteable)(GENICAM_DoubleNode* thiz);
    void* reserved[11];
};

typedef struct GENICAM_EnumNode GENICAM_EnumNode;
struct GENICAM_EnumNode {
    void* priv;
    int (*addRef)(GENICAM_EnumNode* thiz);
    int (*release)(GENICAM_EnumNode* thiz);
    /** The current entry's symbol, without a terminator. */
    int (*getValueSymbol)(GENICAM_EnumNode* thiz, char* pVal, uint32_t* pMaxCnt);
    /** Chooses the entry of that symbol. */
    int (*setValueBySymbol)(GENICAM_EnumNode* thiz, const char* strSymbolName);
    /** Fills at most *pSymbolCnt rows with the entries' symbols, and stores how many it filled; the rest is dropped. */
    int (*getEnumSymbolList)(GENICAM_EnumNode* thiz, GENICAM_TextRow* pEnumSymbolList, uint32_t* pSymbolCnt);
    int (*isValid)(GENICAM_EnumNode* thiz);
    int (*isAvailable)(GENICAM_EnumNode* thiz);
    int (*isReadable)(GENICAM_EnumNode* thiz);
    int (*isWriteable)(GENICAM_EnumNode* thiz);
    /** The current entry by its number. */
    int (*setValue)(GENICAM_EnumNode* thiz, uint64_t value);
    int (*getValue)(GENICAM_EnumNode* thiz, uint64_t* pValue);
    /** The number of the entry of that symbol. */
    int (*getValueBySymbol)(GENICAM_EnumNode* thiz, const char* symbol, uint64_t* pValue);
    /** The symbol of an entry's value, without a terminator. */
    int (*getSymbolByValue)(GENICAM_EnumNode* thiz, uint64_t value, char* pSymbol, uint32_t* pMaxCnt);
    void* reserved[9];
};

typedef struct GENICAM_IntNode GENICAM_IntNode;
struct GENICAM_IntNode {
    void* priv;
    int (*addRef)(GENICAM_IntNode* thiz);
    int (*release)(GENICAM_IntNode* thiz);
    int (*getValue)(GENICAM_IntNode* thiz, int64_t* pVal);
    /** The value must be the minimum plus a multiple of the increment, and at most the maximum. */
    int (*setValue)(GENICAM_IntNode* thiz, int64_t val);
    /** The present limits, which may follow other features. */
    int (*getMinVal)(GENICAM_IntNode* thiz, int64_t* pMinVal);
    int (*getMaxVal)(GENICAM_IntNode* thiz, int64_t* pMaxVal);
    int (*isValid)(GENICAM_IntNode* thiz);
    int (*isAvailable)(GENICAM_IntNode* thiz);
    int (*isReadable)(GENICAM_IntNode* thiz);
    int (*isWriteable)(GENICAM_IntNode* thiz);
    /** The step between the values, counted from the minimum. */
    int (*getIncrement)(GENICAM_IntNode* thiz, int64_t* pIncVal);
    void* reserved[10];
};

typedef struct GENICAM_StringNode GENICAM_StringNode;
struct GENICAM_StringNode {
    void* priv;
    int (*addRef)(GENICAM_StringNode* thiz);
    int (*release)(GENICAM_StringNode* thiz);
    /** The value, without a terminator. */
    int (*getValue)(GENICAM_StringNode* thiz, char* pVal, uint32_t* pMaxCnt);
    /** A zero-terminated text. */
    int (*setValue)(GENICAM_StringNode* thiz, const char* pVal);
    int (*isValid)(GENICAM_StringNode* thiz);
    int (*isAvailable)(GENICAM_StringNode* thiz);
    int (*isReadable)(GENICAM_StringNode* thiz);
    int (*isWriteable)(GENICAM_StringNode* thiz);
    void* reserved[12];
};

/* ---- Cameras ---- */

/** One camera. Camera tables come from GENICAM_System, and the other tables are made from them. Its texts are the
 *  camera's: those of a table from discovery last no longer than until a later discovery rewrites its entry. */
typedef struct GENICAM_Camera GENICAM_Camera;
struct GENICAM_Camera {
    void* priv;
    /** A table from GENICAM_System.discovery belongs to the library and needs no release. One from createDevice is
     *  the caller's. */
    int (*addRef)(GENICAM_Camera* thiz);
    int (*release)(GENICAM_Camera* thiz);
    /** A GENICAM_ECameraType; -1 for a null table. */
    int (*getType)(GENICAM_Camera* thiz);
    /** The name that the user gave the camera ("DeviceUserID"). */
    const char* (*getName)(GENICAM_Camera* thiz);
    /** What identifies the camera in every discovery, such as "<vendor>:<serial number>". */
    const char* (*getKey)(GENICAM_Camera* thiz);
    /** Opens the camera with a GENICAM_ECameraAccessPermission, and loads its features. */
    int (*connect)(GENICAM_Camera* thiz, uint32_t accessPermission);
    /** Closes the camera and gives up its control. */
    int (*disConnect)(GENICAM_Camera* thiz);
    /** 0 while the camera is open. */
    int (*isConnected)(GENICAM_Camera* thiz);
    /** The adapter or card on which the camera was found. */
    const char* (*getInterfaceName)(GENICAM_Camera* thiz);
    /** That interface's technology; -1 for a null table. */
    int (*getInterfaceType)(GENICAM_Camera* thiz);
    /** Writes the description file of the open camera to the path. */
    int (*downLoadGenICamXML)(GENICAM_Camera* thiz, const char* aFileName);
    /** The identity that the camera announced when it was discovered. */
    const char* (*getVendorName)(GENICAM_Camera* thiz);
    const char* (*getModelName)(GENICAM_Camera* thiz);
    const char* (*getSerialNumber)(GENICAM_Camera* thiz);
    const char* (*getDeviceVersion)(GENICAM_Camera* thiz);
    /** The manufacturer's free text about the camera. */
    const char* (*getManufactureInfo)(GENICAM_Camera* thiz);
    /** Writes the features' values to a configuration file. 0, or the library's error code; -1 for a null table. */
    int (*saveDeviceCfg)(GENICAM_Camera* thiz, const char* aFileName);
    /** Sets the features from such a file, and writes the names of those that could not be set into at most
     *  *pErrorCount (and 1000) rows, storing how many it wrote. 0, or the library's error code; -1 for a null table. */
    int (*loadDeviceCfg)(GENICAM_Camera* thiz, const char* aFileName, GENICAM_TextRow* pErrorList,
                         uint32_t* pErrorCount);
    /** Send and receive on the camera's serial port. They answer the bytes moved; 0 on failure. */
    uint64_t (*writeUARTData)(GENICAM_Camera* thiz, const void* pBuffer, uint32_t length);
    uint64_t (*readUARTData)(GENICAM_Camera* thiz, void* pBuffer, uint32_t length);
    void* reserved[6];
};

/** The way in. It needs no release, and its addRef and release do nothing. */
typedef struct GENICAM_System GENICAM_System;
struct GENICAM_System {
    void* priv;
    int (*addRef)(GENICAM_System* thiz);  /**< does nothing */
    int (*release)(GENICAM_System* thiz); /**< does nothing */
    /** Searches one GENICAM_EInterfaceType, and gives the library's array of at most 100 camera tables. The next
     *  discovery rewrites the array: an open camera keeps its table's contents, but may move. Finding none succeeds. */
    int (*discovery)(GENICAM_System* thiz, GENICAM_Camera** ppCameraList, uint32_t* pCameraCnt, uint32_t interfaceType);
    /** A known camera by key, user name or dotted address (GigE Vision only); null when none matches. The table is
     *  the library's, or the one that createDevice gave: do not release it. */
    GENICAM_Camera* (*getCamera)(GENICAM_System* thiz, const char* pCameraKey);
    GENICAM_Camera* (*getCameraByDeviceUserID)(GENICAM_System* thiz, const char* pDeviceUserID);
    GENICAM_Camera* (*getCameraByIP)(GENICAM_System* thiz, const char* pIpAddress);
    /** The library's version, such as "2.5.1.33.393171". */
    const char* (*getVersion)(GENICAM_System* thiz);
    /** As discovery, but describes the cameras in the library's array of 100 records, which the next call rewrites. */
    int (*enumDevicesInfo)(GENICAM_System* thiz, GENICAM_DeviceInfo** ppDeviceInfoList, uint32_t* pDeviceInfoCnt,
                           uint32_t interfaceType);
    /** Makes a camera table of the caller's for the camera that a record describes, if its name (and a GigE Vision
     *  camera's address) still match. */
    int (*createDevice)(GENICAM_System* thiz, const GENICAM_DeviceInfo* pDeviceInfo, GENICAM_Camera** ppCamera);
    /** As enumDevicesInfo, for GigE Vision cameras in a GENICAM_EDiscoveryMode. */
    int (*enumDevicesInfoEx)(GENICAM_System* thiz, GENICAM_DeviceInfo** ppDeviceInfoList, uint32_t* pDeviceInfoCnt,
                             uint32_t discoveryMode, const GENICAM_DiscoveryModeInfo* pDiscoveryModeInfo);
};

/** Stores the address of the one system table. -1 for a null pointer. */
QX_API int GENICAM_getSystemInstance(GENICAM_System** ppSystem);

/* ---- Views of one technology ----
 *
 * The factories answer -1 for a camera of another technology; the CameraLink ones make their table all the same, and
 * its operations then fail. Texts lie in the table's own buffers. */

typedef struct GENICAM_GigECameraInfo {
    GENICAM_Camera* pCamera;
    uint32_t reserved[31];
} GENICAM_GigECameraInfo;

/** The network settings of a GigE Vision camera. */
typedef struct GENICAM_GigECamera GENICAM_GigECamera;
struct GENICAM_GigECamera {
    void* priv;
    int (*addRef)(GENICAM_GigECamera* thiz);
    int (*release)(GENICAM_GigECamera* thiz);
    /** The camera's present address, mask, gateway and MAC address, as dotted and colon-separated texts. */
    const char* (*getIpAddress)(GENICAM_GigECamera* thiz);
    const char* (*getSubnetMask)(GENICAM_GigECamera* thiz);
    const char* (*getGateway)(GENICAM_GigECamera* thiz);
    const char* (*getMacAddress)(GENICAM_GigECamera* thiz);
    /** Gives a camera that is not open a new address until its next start (FORCEIP). Discover it again afterwards. */
    int (*forceIpAddress)(GENICAM_GigECamera* thiz, const char* ipAddress, const char* subnetMask,
                          const char* defaultGateway);
    /** A GENICAM_ECameraAccessPermission; 254 when it cannot be read. */
    uint32_t (*getAccessPermission)(GENICAM_GigECamera* thiz);
    /** The GigE Vision version that it announced. */
    const char* (*getProtocolVersion)(GENICAM_GigECamera* thiz);
    /** How it got its present address, as it announced. */
    const char* (*getIPConfiguration)(GENICAM_GigECamera* thiz);
    void* reserved[11];
};

QX_API int GENICAM_createGigECamera(GENICAM_GigECameraInfo* pGigECameraInfo, GENICAM_GigECamera** ppGigECamera);

typedef struct GENICAM_GigEInterfaceInfo {
    GENICAM_Camera* pCamera;
    uint32_t reserved[31];
} GENICAM_GigEInterfaceInfo;

/** The network adapter through which a GigE Vision camera is reached. */
typedef struct GENICAM_GigEInterface GENICAM_GigEInterface;
struct GENICAM_GigEInterface {
    void* priv;
    int (*addRef)(GENICAM_GigEInterface* thiz);
    int (*release)(GENICAM_GigEInterface* thiz);
    const char* (*getDescription)(GENICAM_GigEInterface* thiz); /**< the adapter's name */
    /** The adapter's address, mask, gateway and MAC address. */
    const char* (*getIpAddress)(GENICAM_GigEInterface* thiz);
    const char* (*getSubnetMask)(GENICAM_GigEInterface* thiz);
    const char* (*getGateway)(GENICAM_GigEInterface* thiz);
    const char* (*getMacAddress)(GENICAM_GigEInterface* thiz);
    void* reserved[12];
};

QX_API int GENICAM_createGigEInterface(GENICAM_GigEInterfaceInfo* pGigEInterfaceInfo,
                                       GENICAM_GigEInterface** ppGigEInterface);

typedef struct GENICAM_UsbCameraInfo {
    GENICAM_Camera* pCamera;
    uint32_t reserved[31];
} GENICAM_UsbCameraInfo;

/** The USB3 Vision properties of a camera. The speed questions answer 0 when the value is "True". */
typedef struct GENICAM_UsbCamera GENICAM_UsbCamera;
struct GENICAM_UsbCamera {
    void* priv;
    int (*addRef)(GENICAM_UsbCamera* thiz);
    int (*release)(GENICAM_UsbCamera* thiz);
    /** The camera's device information, as it reports it; null when it cannot be read. */
    const char* (*getConfigurationValid)(GENICAM_UsbCamera* thiz);
    const char* (*getGenCPVersion)(GENICAM_UsbCamera* thiz);
    const char* (*getU3VVersion)(GENICAM_UsbCamera* thiz);
    const char* (*getDeviceGUID)(GENICAM_UsbCamera* thiz);
    const char* (*getFamilyName)(GENICAM_UsbCamera* thiz);
    const char* (*getU3VSerialNumber)(GENICAM_UsbCamera* thiz);
    int (*isLowSpeedSupported)(GENICAM_UsbCamera* thiz);
    int (*isFullSpeedSupported)(GENICAM_UsbCamera* thiz);
    int (*isHighSpeedSupported)(GENICAM_UsbCamera* thiz);
    int (*isSuperSpeedSupported)(GENICAM_UsbCamera* thiz);
    const char* (*getSpeed)(GENICAM_UsbCamera* thiz);
    const char* (*getMaxPower)(GENICAM_UsbCamera* thiz);
    int (*isDriverInstalled)(GENICAM_UsbCamera* thiz);
    void* reserved[8];
};

QX_API int GENICAM_createUsbCamera(GENICAM_UsbCameraInfo* pUsbCameraInfo, GENICAM_UsbCamera** ppUsbCamera);

typedef struct GENICAM_UsbInterfaceInfo {
    GENICAM_Camera* pCamera;
    uint32_t reserved[31];
} GENICAM_UsbInterfaceInfo;

/** The USB host controller to which a USB3 Vision camera is attached. */
typedef struct GENICAM_UsbInterface GENICAM_UsbInterface;
struct GENICAM_UsbInterface {
    void* priv;
    int (*addRef)(GENICAM_UsbInterface* thiz);
    int (*release)(GENICAM_UsbInterface* thiz);
    /** The host controller's information, as the system reports it; null when it cannot be read. */
    const char* (*getDescription)(GENICAM_UsbInterface* thiz);
    const char* (*getVendorID)(GENICAM_UsbInterface* thiz);
    const char* (*getDeviceID)(GENICAM_UsbInterface* thiz);
    const char* (*getSubsystemID)(GENICAM_UsbInterface* thiz);
    const char* (*getRevision)(GENICAM_UsbInterface* thiz);
    const char* (*getSpeed)(GENICAM_UsbInterface* thiz);
    void* reserved[12];
};

QX_API int GENICAM_createUsbInterface(GENICAM_UsbInterfaceInfo* pUsbInterfaceInfo,
                                      GENICAM_UsbInterface** ppUsbInterface);

typedef struct GENICAM_CLCameraInfo {
    GENICAM_Camera* pCamera;
    uint32_t reserved[31];
} GENICAM_CLCameraInfo;

/** What a CameraLink camera reports of itself. For a camera of another technology the table is made all the same, and
 *  its operations fail. */
typedef struct GENICAM_CLCamera GENICAM_CLCamera;
struct GENICAM_CLCamera {
    void* priv;
    int (*addRef)(GENICAM_CLCamera* thiz);
    int (*release)(GENICAM_CLCamera* thiz);
    /** The camera's identity texts; null when it does not report them. */
    const char* (*getVenderName)(GENICAM_CLCamera* thiz);
    const char* (*getModelName)(GENICAM_CLCamera* thiz);
    const char* (*getManufactureInfo)(GENICAM_CLCamera* thiz);
    const char* (*getVersion)(GENICAM_CLCamera* thiz);
    const char* (*getSerialNum)(GENICAM_CLCamera* thiz);
    void* reserved[12];
};

QX_API int GENICAM_createCLCamera(GENICAM_CLCameraInfo* pCLCameraInfo, GENICAM_CLCamera** ppCLCamera);

typedef struct GENICAM_CLInterfaceInfo {
    GENICAM_Camera* pCamera;
    uint32_t reserved[31];
} GENICAM_CLInterfaceInfo;

/** A board's configuration for GENICAM_CLInterface.setBoardConfigEx. Which fields a board type uses: 0 to 4 and 10 to
 *  14 all three; 5 to 9 and 20 to 24 the first and the third. */
typedef struct GENICAM_CLBoardConfig {
    uint16_t first;
    uint16_t second;
    uint32_t reserved0;
    uint64_t third;
} GENICAM_CLBoardConfig;

/** The port and the frame grabber behind a CameraLink camera. For a camera of another technology the table is made all
 *  the same, and its operations fail. */
typedef struct GENICAM_CLInterface GENICAM_CLInterface;
struct GENICAM_CLInterface {
    void* priv;
    int (*addRef)(GENICAM_CLInterface* thiz);
    int (*release)(GENICAM_CLInterface* thiz);
    const char* (*getDescription)(GENICAM_CLInterface* thiz);
    const char* (*getVendorName)(GENICAM_CLInterface* thiz);
    const char* (*getPortId)(GENICAM_CLInterface* thiz);
    /** The board type last set; 50 when none is, and on failure. */
    int32_t (*getInterfaceType)(GENICAM_CLInterface* thiz);
    /** The board's settings, through the stream of the open camera. */
    int (*setBoardConfig)(GENICAM_CLInterface* thiz, uint16_t first, uint16_t second, const char* pConfigFile);
    /** A parameter of the board, numbered as the board's own library numbers it. */
    int (*getParamValue)(GENICAM_CLInterface* thiz, uint32_t paramName, uint32_t* pValue);
    int (*setParamValue)(GENICAM_CLInterface* thiz, uint32_t paramName, uint32_t value);
    /** Chooses the board type, which the camera's stream takes when its channel is next opened. */
    int (*setInterfaceType)(GENICAM_CLInterface* thiz, int32_t interfaceType);
    /** Passes on the fields that the present board type uses, and zeros for the others. */
    int (*setBoardConfigEx)(GENICAM_CLInterface* thiz, const GENICAM_CLBoardConfig* interfaceInfo);
    void* reserved[10];
};

QX_API int GENICAM_createCLInterface(GENICAM_CLInterfaceInfo* pCLInterfaceInfo, GENICAM_CLInterface** ppCLInterface);

/* ---- Frames and streams ---- */

/** One frame. Its image lies in one of the stream's buffers, which receives nothing else until the table is reset or
 *  released. A frame outlives its stream table and the grab. A table of a frame without data (after reset) answers
 *  null, 0 and, for the pixel format, 0xFFFFFFFF. A table released by its last owner holds no frame, and its memory
 *  stays the library's: addRef and release answer -1 and free nothing, and the other slots answer as for a table
 *  without data, until at least 1024 further frame tables were released. */
typedef struct GENICAM_Frame GENICAM_Frame;
struct GENICAM_Frame {
    void* priv;
    int (*addRef)(GENICAM_Frame* thiz);
    int (*release)(GENICAM_Frame* thiz);
    /** A frame of the caller's with a copy of the image, which holds no stream buffer. Null on failure. */
    GENICAM_Frame* (*clone)(GENICAM_Frame* thiz);
    /** Gives the buffer back at once; the table still needs its release. */
    void (*reset)(GENICAM_Frame* thiz);
    /** 0 while the frame holds data. */
    int (*valid)(GENICAM_Frame* thiz);
    /** The image in the stream's buffer, or in the clone's memory. */
    const void* (*getImage)(GENICAM_Frame* thiz);
    uint32_t (*getFrameStatus)(GENICAM_Frame* thiz); /**< 0 for a complete frame */
    uint32_t (*getImageWidth)(GENICAM_Frame* thiz);
    uint32_t (*getImageHeight)(GENICAM_Frame* thiz);
    uint32_t (*getImageSize)(GENICAM_Frame* thiz);        /**< bytes */
    uint32_t (*getImagePixelFormat)(GENICAM_Frame* thiz); /**< a GenICam pixel format code, such as 0x01080001 */
    uint64_t (*getImageTimeStamp)(GENICAM_Frame* thiz);   /**< in the camera's ticks */
    uint64_t (*getBlockId)(GENICAM_Frame* thiz);
    /** Writes at most *pTypeCount payload types (1 image, 4 chunk data, ...), and stores how many it wrote. */
    int (*getPayLoadTypes)(GENICAM_Frame* thiz, uint32_t* pPayloadTypes, uint32_t* pTypeCount);
    uint32_t (*getChunkCount)(GENICAM_Frame* thiz); /**< the chunks that the frame carries */
    /** The id of chunk `index`, and its parameters as "name Value:value" texts in at most *pParamCount rows. */
    int (*getChunkDataByIndex)(GENICAM_Frame* thiz, uint32_t index, uint32_t* pChunkID, GENICAM_TextRow* pParamNames,
                               uint32_t* pParamCount);
    /** Bytes after each line, and after the image. */
    uint32_t (*getImagePaddingX)(GENICAM_Frame* thiz);
    uint32_t (*getImagePaddingY)(GENICAM_Frame* thiz);
    void* reserved[7];
};

/** Runs on the stream's thread "sendAsynFrameQueueThread", and owns the frame: release it, then or later, on any
 *  thread. Procedures of one stream table run one after the other. */
typedef void (*GENICAM_FrameArgProc)(GENICAM_Frame* pFrame);
typedef void (*GENICAM_FrameArgProcEx)(GENICAM_Frame* pFrame, void* pUser);

typedef struct GENICAM_StreamSourceInfo {
    GENICAM_Camera* pCamera;
    uint16_t channelID; /**< 0 for the first stream channel */
    uint16_t reserved0;
    uint32_t reserved[31];
} GENICAM_StreamSourceInfo;

/** The images of one stream channel of an open camera. Each table has a stream of its own; releasing the last owner
 *  stops its grab. Detach the procedures before. */
typedef struct GENICAM_StreamSource GENICAM_StreamSource;
struct GENICAM_StreamSource {
    void* priv;
    int (*addRef)(GENICAM_StreamSource* thiz);
    int (*release)(GENICAM_StreamSource* thiz);
    /** Makes the buffers and starts the stream and the camera. With maxImagesGrabbed other than 0 the frames come in
     *  order and end after that number. `strategy` is a GENICAM_EGrabStrategy. */
    int (*startGrabbing)(GENICAM_StreamSource* thiz, uint64_t maxImagesGrabbed, uint32_t strategy);
    /** Stops the camera and the stream; frames that the caller holds stay valid. */
    int (*stopGrabbing)(GENICAM_StreamSource* thiz);
    /** 0 while grabbing. */
    int (*isGrabbing)(GENICAM_StreamSource* thiz);
    /** Waits up to timeoutMS milliseconds for the next frame, and stores a new frame table of the caller's. */
    int (*getFrame)(GENICAM_StreamSource* thiz, GENICAM_Frame** ppFrame, uint32_t timeoutMS);
    /** Has the procedure called with each frame. A table keeps one procedure to detach: attaching another leaves the
     *  earlier one attached for good. A stream takes four. */
    int (*attachGrabbing)(GENICAM_StreamSource* thiz, GENICAM_FrameArgProc proc);
    /** Takes the procedure that this table attached last; waits for a running call of it, unless called from it. */
    int (*detachGrabbing)(GENICAM_StreamSource* thiz, GENICAM_FrameArgProc proc);
    /** The buffers of the next grab. */
    int (*setBufferCount)(GENICAM_StreamSource* thiz, uint32_t nSize);
    /** As attachGrabbing, with pUser as the second argument of each call. */
    int (*attachGrabbingEx)(GENICAM_StreamSource* thiz, GENICAM_FrameArgProcEx proc, void* pUser);
    int (*detachGrabbingEx)(GENICAM_StreamSource* thiz, GENICAM_FrameArgProcEx proc, void* pUser);
    /** GigE Vision: the milliseconds of silence after which the rest of a frame counts as missing. */
    int (*setInterPacketTimeout)(GENICAM_StreamSource* thiz, uint32_t nInterPacketTimeout);
    /** GigE Vision: the longest run of missing packets that is asked for again. */
    int (*setSingleResendMaxPacketNum)(GENICAM_StreamSource* thiz, uint32_t maxPacketNum);
    /** GigE Vision: the most packets that a frame may miss before it is given up. */
    int (*setMaxLostPacketNum)(GENICAM_StreamSource* thiz, uint32_t maxLostPacketNum);
    /** Stores the address of the library's copy of the counters, shared by the stream tables of one camera. It stays
     *  readable for good, and the next call of any of those tables rewrites it. */
    int (*getStatisticsInfo)(GENICAM_StreamSource* thiz, GENICAM_StreamStatisticsInfo** pStreamStatsInfo);
    /** Sets the counters to zero. */
    int (*resetStatisticsInfo)(GENICAM_StreamSource* thiz);
    /** Drops the frames that wait to be fetched. */
    int (*clearFrameBuffer)(GENICAM_StreamSource* thiz);
    void* reserved[7];
};

QX_API int GENICAM_createStreamSource(GENICAM_StreamSourceInfo* pStreamSourceInfo,
                                      GENICAM_StreamSource** ppStreamSource);

/* ---- Events ----
 *
 * A camera takes one subscription of each kind, plain or Ex, made through any of its tables: a second is refused until
 * the first is unsubscribed. Subscriptions outlive the table, and a later table of the camera can end them. The record
 * is valid during the call only. Connection events run on the camera's thread "cameraState", stream events on
 * "streamEvtTranspond", parameter updates on "proc", message-channel events on the thread that received them. */

typedef void (*GENICAM_ConnectArgProc)(const GENICAM_SConnectArg* pConnectArg);
typedef void (*GENICAM_ConnectArgProcEx)(const GENICAM_SConnectArg* pConnectArg, void* pUser);
typedef void (*GENICAM_ParamUpdateProc)(const GENICAM_SParamUpdateArg* pParamUpdateArg);
typedef void (*GENICAM_ParamUpdateProcEx)(const GENICAM_SParamUpdateArg* pParamUpdateArg, void* pUser);
typedef void (*GENICAM_StreamArgProc)(const GENICAM_SStreamArg* pStreamArg);
typedef void (*GENICAM_StreamArgProcEx)(const GENICAM_SStreamArg* pStreamArg, void* pUser);
typedef void (*GENICAM_MsgChannelProcEx)(const GENICAM_SMsgChannelArg* pMsgChannelArg, void* pUser);

typedef struct GENICAM_EventSubscribeInfo {
    GENICAM_Camera* pCamera;
    uint32_t reserved[31];
} GENICAM_EventSubscribeInfo;

/** An unsubscribe takes the procedure (and user pointer) that was subscribed; unset ones compare as null. */
typedef struct GENICAM_EventSubscribe GENICAM_EventSubscribe;
struct GENICAM_EventSubscribe {
    void* priv;
    int (*addRef)(GENICAM_EventSubscribe* thiz);
    int (*release)(GENICAM_EventSubscribe* thiz);
    /** The camera was lost, or is back. */
    int (*subscribeConnectArgs)(GENICAM_EventSubscribe* thiz, GENICAM_ConnectArgProc proc);
    int (*unsubscribeConnectArgs)(GENICAM_EventSubscribe* thiz, GENICAM_ConnectArgProc proc);
    /** Features for which a node has been made. */
    int (*subscribeParamUpdate)(GENICAM_EventSubscribe* thiz, GENICAM_ParamUpdateProc proc);
    int (*unsubscribeParamUpdate)(GENICAM_EventSubscribe* thiz, GENICAM_ParamUpdateProc proc);
    /** A frame was handed out or given up, or the stream broke. */
    int (*subscribeStreamArg)(GENICAM_EventSubscribe* thiz, GENICAM_StreamArgProc proc);
    int (*unsubscribeStreamArg)(GENICAM_EventSubscribe* thiz, GENICAM_StreamArgProc proc);
    /** The same three kinds, with a user pointer that each call hands back. */
    int (*subscribeConnectArgsEx)(GENICAM_EventSubscribe* thiz, GENICAM_ConnectArgProcEx proc, void* pUser);
    int (*unsubscribeConnectArgsEx)(GENICAM_EventSubscribe* thiz, GENICAM_ConnectArgProcEx proc, void* pUser);
    int (*subscribeParamUpdateEx)(GENICAM_EventSubscribe* thiz, GENICAM_ParamUpdateProcEx proc, void* pUser);
    int (*unsubscribeParamUpdateEx)(GENICAM_EventSubscribe* thiz, GENICAM_ParamUpdateProcEx proc, void* pUser);
    int (*subscribeStreamArgEx)(GENICAM_EventSubscribe* thiz, GENICAM_StreamArgProcEx proc, void* pUser);
    int (*unsubscribeStreamArgEx)(GENICAM_EventSubscribe* thiz, GENICAM_StreamArgProcEx proc, void* pUser);
    /** Subscribing opens the camera's message channel; unsubscribing leaves it open. */
    int (*subscribeMsgChannelEx)(GENICAM_EventSubscribe* thiz, GENICAM_MsgChannelProcEx proc, void* pUser);
    int (*unsubscribeMsgChannelEx)(GENICAM_EventSubscribe* thiz, GENICAM_MsgChannelProcEx proc, void* pUser);
    void* reserved[8];
};

QX_API int GENICAM_createEventSubscribe(GENICAM_EventSubscribeInfo* pEventSubscribeInfo,
                                        GENICAM_EventSubscribe** ppEventSubscribe);

/* ---- Nodes by name ---- */

/** A feature by its GenICam name, such as "Width". */
typedef struct GENICAM_NodeInfo {
    GENICAM_Camera* pCamera;
    char attrName[256];
    uint32_t reserved[31];
} GENICAM_NodeInfo;

typedef GENICAM_NodeInfo GENICAM_BoolNodeInfo;
typedef GENICAM_NodeInfo GENICAM_CmdNodeInfo;
typedef GENICAM_NodeInfo GENICAM_DoubleNodeInfo;
typedef GENICAM_NodeInfo GENICAM_EnumNodeInfo;
typedef GENICAM_NodeInfo GENICAM_IntNodeInfo;
typedef GENICAM_NodeInfo GENICAM_StringNodeInfo;

QX_API int GENICAM_createBoolNode(GENICAM_BoolNodeInfo* pBoolNodeInfo, GENICAM_BoolNode** ppBoolNode);
QX_API int GENICAM_createCmdNode(GENICAM_CmdNodeInfo* pCmdNodeInfo, GENICAM_CmdNode** ppCmdNode);
QX_API int GENICAM_createDoubleNode(GENICAM_DoubleNodeInfo* pDoubleNodeInfo, GENICAM_DoubleNode** ppDoubleNode);
QX_API int GENICAM_createEnumNode(GENICAM_EnumNodeInfo* pEnumNodeInfo, GENICAM_EnumNode** ppEnumNode);
QX_API int GENICAM_createIntNode(GENICAM_IntNodeInfo* pIntNodeInfo, GENICAM_IntNode** ppIntNode);
QX_API int GENICAM_createStringNode(GENICAM_StringNodeInfo* pStringNodeInfo, GENICAM_StringNode** ppStringNode);

/* ---- Controls: groups of features ----
 *
 * Each getter gives a new node of the caller's by value (see "Feature nodes"), also for a feature that the camera
 * lacks. A control keeps its camera, and works on across discoveries while the camera is open. */

typedef struct GENICAM_ControlInfo {
    GENICAM_Camera* pCamera;
    uint32_t reserved[31];
} GENICAM_ControlInfo;

typedef GENICAM_ControlInfo GENICAM_AcquisitionControlInfo;
typedef GENICAM_ControlInfo GENICAM_AnalogControlInfo;
typedef GENICAM_ControlInfo GENICAM_DeviceControlInfo;
typedef GENICAM_ControlInfo GENICAM_DigitalIOControlInfo;
typedef GENICAM_ControlInfo GENICAM_ImageFormatControlInfo;
typedef GENICAM_ControlInfo GENICAM_ISPControlInfo;
typedef GENICAM_ControlInfo GENICAM_TransportLayerControlInfo;
typedef GENICAM_ControlInfo GENICAM_UserSetControlInfo;

/** Acquisition, exposure and trigger. */
typedef struct GENICAM_AcquisitionControl GENICAM_AcquisitionControl;
struct GENICAM_AcquisitionControl {
    void* priv;
    int (*addRef)(GENICAM_AcquisitionControl* thiz);
    int (*release)(GENICAM_AcquisitionControl* thiz);
    GENICAM_IntNode (*acquisitionFrameCount)(GENICAM_AcquisitionControl* thiz);
    GENICAM_DoubleNode (*acquisitionFrameRate)(GENICAM_AcquisitionControl* thiz);
    GENICAM_BoolNode (*acquisitionFrameRateEnable)(GENICAM_AcquisitionControl* thiz);
    GENICAM_EnumNode (*acquisitionMode)(GENICAM_AcquisitionControl* thiz);
    GENICAM_EnumNode (*exposureAuto)(GENICAM_AcquisitionControl* thiz);
    GENICAM_EnumNode (*exposureMode)(GENICAM_AcquisitionControl* thiz);
    GENICAM_DoubleNode (*exposureTime)(GENICAM_AcquisitionControl* thiz); /**< microseconds */
    GENICAM_EnumNode (*triggerActivation)(GENICAM_AcquisitionControl* thiz);
    GENICAM_DoubleNode (*triggerDelay)(GENICAM_AcquisitionControl* thiz); /**< microseconds */
    GENICAM_EnumNode (*triggerMode)(GENICAM_AcquisitionControl* thiz);
    GENICAM_EnumNode (*triggerSelector)(GENICAM_AcquisitionControl* thiz);
    GENICAM_EnumNode (*triggerSource)(GENICAM_AcquisitionControl* thiz);
    GENICAM_CmdNode (*triggerSoftware)(GENICAM_AcquisitionControl* thiz);
    void* reserved[9];
};

QX_API int GENICAM_createAcquisitionControl(GENICAM_AcquisitionControlInfo* pAcquisitionControlInfo,
                                            GENICAM_AcquisitionControl** ppAcquisitionControl);

/** Black level, gain, gamma and white balance. */
typedef struct GENICAM_AnalogControl GENICAM_AnalogControl;
struct GENICAM_AnalogControl {
    void* priv;
    int (*addRef)(GENICAM_AnalogControl* thiz);
    int (*release)(GENICAM_AnalogControl* thiz);
    GENICAM_EnumNode (*blackLevelSelector)(GENICAM_AnalogControl* thiz);
    GENICAM_EnumNode (*blackLevelAuto)(GENICAM_AnalogControl* thiz);
    GENICAM_IntNode (*blackLevel)(GENICAM_AnalogControl* thiz);
    GENICAM_EnumNode (*gainAuto)(GENICAM_AnalogControl* thiz);
    GENICAM_DoubleNode (*gainRaw)(GENICAM_AnalogControl* thiz);
    GENICAM_DoubleNode (*gamma)(GENICAM_AnalogControl* thiz);
    GENICAM_EnumNode (*balanceRatioSelector)(GENICAM_AnalogControl* thiz);
    GENICAM_EnumNode (*balanceWhiteAuto)(GENICAM_AnalogControl* thiz);
    GENICAM_DoubleNode (*balanceRatio)(GENICAM_AnalogControl* thiz);
    void* reserved[10];
};

QX_API int GENICAM_createAnalogControl(GENICAM_AnalogControlInfo* pAnalogControlInfo,
                                       GENICAM_AnalogControl** ppAnalogControl);

/** Lines and user outputs. */
typedef struct GENICAM_DigitalIOControl GENICAM_DigitalIOControl;
struct GENICAM_DigitalIOControl {
    void* priv;
    int (*addRef)(GENICAM_DigitalIOControl* thiz);
    int (*release)(GENICAM_DigitalIOControl* thiz);
    GENICAM_EnumNode (*lineSelector)(GENICAM_DigitalIOControl* thiz);
    GENICAM_DoubleNode (*lineDebouncerTimeAbs)(GENICAM_DigitalIOControl* thiz);
    GENICAM_EnumNode (*userOutputSelector)(GENICAM_DigitalIOControl* thiz);
    GENICAM_BoolNode (*userOutputValue)(GENICAM_DigitalIOControl* thiz);
    void* reserved[13];
};

QX_API int GENICAM_createDigitalIOControl(GENICAM_DigitalIOControlInfo* pDigitalIOControlInfo,
                                          GENICAM_DigitalIOControl** ppDigitalIOControl);

/** Image size, offset, pixel format and mirroring. */
typedef struct GENICAM_ImageFormatControl GENICAM_ImageFormatControl;
struct GENICAM_ImageFormatControl {
    void* priv;
    int (*addRef)(GENICAM_ImageFormatControl* thiz);
    int (*release)(GENICAM_ImageFormatControl* thiz);
    GENICAM_IntNode (*height)(GENICAM_ImageFormatControl* thiz);
    GENICAM_IntNode (*width)(GENICAM_ImageFormatControl* thiz);
    GENICAM_IntNode (*offsetX)(GENICAM_ImageFormatControl* thiz);
    GENICAM_IntNode (*offsetY)(GENICAM_ImageFormatControl* thiz);
    GENICAM_EnumNode (*pixelFormat)(GENICAM_ImageFormatControl* thiz);
    GENICAM_BoolNode (*reverseX)(GENICAM_ImageFormatControl* thiz);
    GENICAM_BoolNode (*reverseY)(GENICAM_ImageFormatControl* thiz);
    void* reserved[11];
};

QX_API int GENICAM_createImageFormatControl(GENICAM_ImageFormatControlInfo* pImageFormatControlInfo,
                                            GENICAM_ImageFormatControl** ppImageFormatControl);

/** The camera's image processing. */
typedef struct GENICAM_ISPControl GENICAM_ISPControl;
struct GENICAM_ISPControl {
    void* priv;
    int (*addRef)(GENICAM_ISPControl* thiz);
    int (*release)(GENICAM_ISPControl* thiz);
    GENICAM_IntNode (*brightness)(GENICAM_ISPControl* thiz);
    GENICAM_IntNode (*sharpness)(GENICAM_ISPControl* thiz);
    GENICAM_BoolNode (*sharpnessAuto)(GENICAM_ISPControl* thiz);
    GENICAM_EnumNode (*sharpnessEnable)(GENICAM_ISPControl* thiz); /**< the feature "SharpnessEnabled" */
    GENICAM_IntNode (*contrast)(GENICAM_ISPControl* thiz);
    GENICAM_IntNode (*hue)(GENICAM_ISPControl* thiz);
    GENICAM_IntNode (*saturation)(GENICAM_ISPControl* thiz);
    void* reserved[11];
};

QX_API int GENICAM_createISPControl(GENICAM_ISPControlInfo* pISPControlInfo, GENICAM_ISPControl** ppISPControl);

/** The name that the user gives the camera. */
typedef struct GENICAM_DeviceControl GENICAM_DeviceControl;
struct GENICAM_DeviceControl {
    void* priv;
    int (*addRef)(GENICAM_DeviceControl* thiz);
    int (*release)(GENICAM_DeviceControl* thiz);
    GENICAM_StringNode (*deviceUserID)(GENICAM_DeviceControl* thiz);
    void* reserved[14];
};

QX_API int GENICAM_createDeviceControl(GENICAM_DeviceControlInfo* pDeviceControlInfo,
                                       GENICAM_DeviceControl** ppDeviceControl);

/** The stream's packet delay. */
typedef struct GENICAM_TransportLayerControl GENICAM_TransportLayerControl;
struct GENICAM_TransportLayerControl {
    void* priv;
    int (*addRef)(GENICAM_TransportLayerControl* thiz);
    int (*release)(GENICAM_TransportLayerControl* thiz);
    GENICAM_IntNode (*gevSCPD)(GENICAM_TransportLayerControl* thiz); /**< clock ticks between stream packets */
    void* reserved[14];
};

QX_API int GENICAM_createTransportLayerControl(GENICAM_TransportLayerControlInfo* pTransportLayerControlInfo,
                                               GENICAM_TransportLayerControl** ppTransportLayerControl);

/** The camera's stored sets of settings. */
typedef struct GENICAM_UserSetControl GENICAM_UserSetControl;
struct GENICAM_UserSetControl {
    void* priv;
    int (*addRef)(GENICAM_UserSetControl* thiz);
    int (*release)(GENICAM_UserSetControl* thiz);
    /** Loads the set "Default", and makes it the one that the camera starts with. */
    int (*restoreDefault)(GENICAM_UserSetControl* thiz);
    /** Loads a GENICAM_EConfigSet, and makes it the one that the camera starts with. */
    int (*setCurrentUserSet)(GENICAM_UserSetControl* thiz, uint32_t configSet);
    /** Stores the present settings into a set. */
    int (*saveUserSet)(GENICAM_UserSetControl* thiz, uint32_t configSet);
    /** The set that the camera starts with; 3 for another set, or on failure. */
    uint32_t (*getCurrentUserSet)(GENICAM_UserSetControl* thiz);
    /** 0 when the camera has all four user-set features. */
    int (*isAvailable)(GENICAM_UserSetControl* thiz);
    void* reserved[12];
};

QX_API int GENICAM_createUserSetControl(GENICAM_UserSetControlInfo* pUserSetControlInfo,
                                        GENICAM_UserSetControl** ppUserSetControl);

/* ---- The layout, checked ---- */

#define GENICAM_CHECK(name, condition) typedef char GENICAM_check_##name[(condition) ? 1 : -1]
#define GENICAM_SLOT(type, member, slot) GENICAM_CHECK(type##_##member, offsetof(type, member) == (slot)*8)

GENICAM_CHECK(pointers, sizeof(void*) == 8 && sizeof(void (*)(void)) == 8);

GENICAM_CHECK(GigEDeviceInfo, sizeof(GENICAM_GigEDeviceInfo) == 4128 &&
                                  offsetof(GENICAM_GigEDeviceInfo, macAddress) == 32 &&
                                  offsetof(GENICAM_GigEDeviceInfo, ipConfiguration) == 1312);
GENICAM_CHECK(UsbDeviceInfo, sizeof(GENICAM_UsbDeviceInfo) == 4128 &&
                                 offsetof(GENICAM_UsbDeviceInfo, isDriverInstalled) == 16 &&
                                 offsetof(GENICAM_UsbDeviceInfo, configurationValid) == 32 &&
                                 offsetof(GENICAM_UsbDeviceInfo, maxPower) == 1824);
GENICAM_CHECK(DeviceInfo, sizeof(GENICAM_DeviceInfo) == 8256 && offsetof(GENICAM_DeviceInfo, cameraKey) == 32 &&
                              offsetof(GENICAM_DeviceInfo, cameraName) == 288 &&
                              offsetof(GENICAM_DeviceInfo, deviceVersion) == 1568 &&
                              offsetof(GENICAM_DeviceInfo, deviceSpecificInfo) == 4128);
GENICAM_CHECK(DiscoveryModeInfo, sizeof(GENICAM_DiscoveryModeInfo) == 40);
GENICAM_CHECK(SConnectArg, sizeof(GENICAM_SConnectArg) == 64);
GENICAM_CHECK(SStreamArg, sizeof(GENICAM_SStreamArg) == 72 && offsetof(GENICAM_SStreamArg, blockID) == 8 &&
                              offsetof(GENICAM_SStreamArg, streamEventStatus) == 24 &&
                              offsetof(GENICAM_SStreamArg, reserved) == 32);
GENICAM_CHECK(SParamUpdateArg, sizeof(GENICAM_SParamUpdateArg) == 256048 &&
                                   offsetof(GENICAM_SParamUpdateArg, paramNames) == 44 &&
                                   offsetof(GENICAM_SParamUpdateArg, paramCount) == 256044);
GENICAM_CHECK(SMsgChannelArg, sizeof(GENICAM_SMsgChannelArg) == 256064 &&
                                  offsetof(GENICAM_SMsgChannelArg, blockID) == 8 &&
                                  offsetof(GENICAM_SMsgChannelArg, paramNames) == 56 &&
                                  offsetof(GENICAM_SMsgChannelArg, paramCount) == 256056);
GENICAM_CHECK(StreamStatisticsInfo, sizeof(GENICAM_StreamStatisticsInfo) == 128 &&
                                        offsetof(GENICAM_StreamStatisticsInfo, statistics) == 8 &&
                                        sizeof(GENICAM_GigEStreamStatisticsInfo) == 120 &&
                                        offsetof(GENICAM_GigEStreamStatisticsInfo, imageReceived) == 84 &&
                                        offsetof(GENICAM_CompactStreamStatisticsInfo, imageReceived) == 48);
GENICAM_CHECK(NodeInfo, offsetof(GENICAM_NodeInfo, attrName) == 8 && sizeof(GENICAM_NodeInfo) == 392);
GENICAM_CHECK(StreamSourceInfo, offsetof(GENICAM_StreamSourceInfo, channelID) == 8);

GENICAM_CHECK(BoolNode, sizeof(GENICAM_BoolNode) == 168);
GENICAM_CHECK(CmdNode, sizeof(GENICAM_CmdNode) == 160);
GENICAM_CHECK(DoubleNode, sizeof(GENICAM_DoubleNode) == 176);
GENICAM_CHECK(EnumNode, sizeof(GENICAM_EnumNode) == 184);
GENICAM_CHECK(IntNode, sizeof(GENICAM_IntNode) == 176);
GENICAM_CHECK(StringNode, sizeof(GENICAM_StringNode) == 168);

GENICAM_CHECK(Camera, sizeof(GENICAM_Camera) == 216);
GENICAM_CHECK(System, sizeof(GENICAM_System) == 88);

GENICAM_CHECK(GigECamera, sizeof(GENICAM_GigECamera) == 176);
GENICAM_CHECK(GigEInterface, sizeof(GENICAM_GigEInterface) == 160);
GENICAM_CHECK(UsbCamera, sizeof(GENICAM_UsbCamera) == 192);
GENICAM_CHECK(UsbInterface, sizeof(GENICAM_UsbInterface) == 168);

GENICAM_CHECK(CLCamera, sizeof(GENICAM_CLCamera) == 160);
GENICAM_CHECK(CLInterface, sizeof(GENICAM_CLInterface) == 176);
GENICAM_CHECK(CLBoardConfig, sizeof(GENICAM_CLBoardConfig) == 16 && offsetof(GENICAM_CLBoardConfig, second) == 2 &&
                                 offsetof(GENICAM_CLBoardConfig, third) == 8);

GENICAM_CHECK(Frame, sizeof(GENICAM_Frame) == 208);
GENICAM_CHECK(StreamSource, sizeof(GENICAM_StreamSource) == 200);
GENICAM_CHECK(EventSubscribe, sizeof(GENICAM_EventSubscribe) == 200);

GENICAM_CHECK(AcquisitionControl, sizeof(GENICAM_AcquisitionControl) == 200);
GENICAM_CHECK(AnalogControl, sizeof(GENICAM_AnalogControl) == 176);
GENICAM_CHECK(DigitalIOControl, sizeof(GENICAM_DigitalIOControl) == 160);
GENICAM_CHECK(ImageFormatControl, sizeof(GENICAM_ImageFormatControl) == 168);
GENICAM_CHECK(ISPControl, sizeof(GENICAM_ISPControl) == 168);
GENICAM_CHECK(DeviceControl, sizeof(GENICAM_DeviceControl) == 144);
GENICAM_CHECK(TransportLayerControl, sizeof(GENICAM_TransportLayerControl) == 144);
GENICAM_CHECK(UserSetControl, sizeof(GENICAM_UserSetControl) == 160);

/* Every operation at the slot that the interface gives it. */
GENICAM_SLOT(GENICAM_BoolNode, addRef, 1);
GENICAM_SLOT(GENICAM_BoolNode, release, 2);
GENICAM_SLOT(GENICAM_BoolNode, getValue, 3);
GENICAM_SLOT(GENICAM_BoolNode, setValue, 4);
GENICAM_SLOT(GENICAM_BoolNode, isValid, 5);
GENICAM_SLOT(GENICAM_BoolNode, isAvailable, 6);
GENICAM_SLOT(GENICAM_BoolNode, isReadable, 7);
GENICAM_SLOT(GENICAM_BoolNode, isWriteable, 8);
GENICAM_SLOT(GENICAM_CmdNode, addRef, 1);
GENICAM_SLOT(GENICAM_CmdNode, release, 2);
GENICAM_SLOT(GENICAM_CmdNode, execute, 3);
GENICAM_SLOT(GENICAM_CmdNode, isValid, 4);
GENICAM_SLOT(GENICAM_CmdNode, isAvailable, 5);
GENICAM_SLOT(GENICAM_CmdNode, isReadable, 6);
GENICAM_SLOT(GENICAM_CmdNode, isWriteable, 7);
GENICAM_SLOT(GENICAM_DoubleNode, addRef, 1);
GENICAM_SLOT(GENICAM_DoubleNode, release, 2);
GENICAM_SLOT(GENICAM_DoubleNode, getValue, 3);
GENICAM_SLOT(GENICAM_DoubleNode, setValue, 4);
GENICAM_SLOT(GENICAM_DoubleNode, getMinVal, 5);
GENICAM_SLOT(GENICAM_DoubleNode, getMaxVal, 6);
GENICAM_SLOT(GENICAM_DoubleNode, isValid, 7);
GENICAM_SLOT(GENICAM_DoubleNode, isAvailable, 8);
GENICAM_SLOT(GENICAM_DoubleNode, isReadable, 9);
GENICAM_SLOT(GENICAM_DoubleNode, isWriteable, 10);
GENICAM_SLOT(GENICAM_EnumNode, addRef, 1);
GENICAM_SLOT(GENICAM_EnumNode, release, 2);
GENICAM_SLOT(GENICAM_EnumNode, getValueSymbol, 3);
GENICAM_SLOT(GENICAM_EnumNode, setValueBySymbol, 4);
GENICAM_SLOT(GENICAM_EnumNode, getEnumSymbolList, 5);
GENICAM_SLOT(GENICAM_EnumNode, isValid, 6);
GENICAM_SLOT(GENICAM_EnumNode, isAvailable, 7);
GENICAM_SLOT(GENICAM_EnumNode, isReadable, 8);
GENICAM_SLOT(GENICAM_EnumNode, isWriteable, 9);
GENICAM_SLOT(GENICAM_EnumNode, setValue, 10);
GENICAM_SLOT(GENICAM_EnumNode, getValue, 11);
GENICAM_SLOT(GENICAM_EnumNode, getValueBySymbol, 12);
GENICAM_SLOT(GENICAM_EnumNode, getSymbolByValue, 13);
GENICAM_SLOT(GENICAM_IntNode, addRef, 1);
GENICAM_SLOT(GENICAM_IntNode, release, 2);
GENICAM_SLOT(GENICAM_IntNode, getValue, 3);
GENICAM_SLOT(GENICAM_IntNode, setValue, 4);
GENICAM_SLOT(GENICAM_IntNode, getMinVal, 5);
GENICAM_SLOT(GENICAM_IntNode, getMaxVal, 6);
GENICAM_SLOT(GENICAM_IntNode, isValid, 7);
GENICAM_SLOT(GENICAM_IntNode, isAvailable, 8);
GENICAM_SLOT(GENICAM_IntNode, isReadable, 9);
GENICAM_SLOT(GENICAM_IntNode, isWriteable, 10);
GENICAM_SLOT(GENICAM_IntNode, getIncrement, 11);
GENICAM_SLOT(GENICAM_StringNode, addRef, 1);
GENICAM_SLOT(GENICAM_StringNode, release, 2);
GENICAM_SLOT(GENICAM_StringNode, getValue, 3);
GENICAM_SLOT(GENICAM_StringNode, setValue, 4);
GENICAM_SLOT(GENICAM_StringNode, isValid, 5);
GENICAM_SLOT(GENICAM_StringNode, isAvailable, 6);
GENICAM_SLOT(GENICAM_StringNode, isReadable, 7);
GENICAM_SLOT(GENICAM_StringNode, isWriteable, 8);
GENICAM_SLOT(GENICAM_Camera, addRef, 1);
GENICAM_SLOT(GENICAM_Camera, release, 2);
GENICAM_SLOT(GENICAM_Camera, getType, 3);
GENICAM_SLOT(GENICAM_Camera, getName, 4);
GENICAM_SLOT(GENICAM_Camera, getKey, 5);
GENICAM_SLOT(GENICAM_Camera, connect, 6);
GENICAM_SLOT(GENICAM_Camera, disConnect, 7);
GENICAM_SLOT(GENICAM_Camera, isConnected, 8);
GENICAM_SLOT(GENICAM_Camera, getInterfaceName, 9);
GENICAM_SLOT(GENICAM_Camera, getInterfaceType, 10);
GENICAM_SLOT(GENICAM_Camera, downLoadGenICamXML, 11);
GENICAM_SLOT(GENICAM_Camera, getVendorName, 12);
GENICAM_SLOT(GENICAM_Camera, getModelName, 13);
GENICAM_SLOT(GENICAM_Camera, getSerialNumber, 14);
GENICAM_SLOT(GENICAM_Camera, getDeviceVersion, 15);
GENICAM_SLOT(GENICAM_Camera, getManufactureInfo, 16);
GENICAM_SLOT(GENICAM_Camera, saveDeviceCfg, 17);
GENICAM_SLOT(GENICAM_Camera, loadDeviceCfg, 18);
GENICAM_SLOT(GENICAM_Camera, writeUARTData, 19);
GENICAM_SLOT(GENICAM_Camera, readUARTData, 20);
GENICAM_SLOT(GENICAM_System, addRef, 1);
GENICAM_SLOT(GENICAM_System, release, 2);
GENICAM_SLOT(GENICAM_System, discovery, 3);
GENICAM_SLOT(GENICAM_System, getCamera, 4);
GENICAM_SLOT(GENICAM_System, getCameraByDeviceUserID, 5);
GENICAM_SLOT(GENICAM_System, getCameraByIP, 6);
GENICAM_SLOT(GENICAM_System, getVersion, 7);
GENICAM_SLOT(GENICAM_System, enumDevicesInfo, 8);
GENICAM_SLOT(GENICAM_System, createDevice, 9);
GENICAM_SLOT(GENICAM_System, enumDevicesInfoEx, 10);
GENICAM_SLOT(GENICAM_GigECamera, addRef, 1);
GENICAM_SLOT(GENICAM_GigECamera, release, 2);
GENICAM_SLOT(GENICAM_GigECamera, getIpAddress, 3);
GENICAM_SLOT(GENICAM_GigECamera, getSubnetMask, 4);
GENICAM_SLOT(GENICAM_GigECamera, getGateway, 5);
GENICAM_SLOT(GENICAM_GigECamera, getMacAddress, 6);
GENICAM_SLOT(GENICAM_GigECamera, forceIpAddress, 7);
GENICAM_SLOT(GENICAM_GigECamera, getAccessPermission, 8);
GENICAM_SLOT(GENICAM_GigECamera, getProtocolVersion, 9);
GENICAM_SLOT(GENICAM_GigECamera, getIPConfiguration, 10);
GENICAM_SLOT(GENICAM_GigEInterface, addRef, 1);
GENICAM_SLOT(GENICAM_GigEInterface, release, 2);
GENICAM_SLOT(GENICAM_GigEInterface, getDescription, 3);
GENICAM_SLOT(GENICAM_GigEInterface, getIpAddress, 4);
GENICAM_SLOT(GENICAM_GigEInterface, getSubnetMask, 5);
GENICAM_SLOT(GENICAM_GigEInterface, getGateway, 6);
GENICAM_SLOT(GENICAM_GigEInterface, getMacAddress, 7);
GENICAM_SLOT(GENICAM_UsbCamera, addRef, 1);
GENICAM_SLOT(GENICAM_UsbCamera, release, 2);
GENICAM_SLOT(GENICAM_UsbCamera, getConfigurationValid, 3);
GENICAM_SLOT(GENICAM_UsbCamera, getGenCPVersion, 4);
GENICAM_SLOT(GENICAM_UsbCamera, getU3VVersion, 5);
GENICAM_SLOT(GENICAM_UsbCamera, getDeviceGUID, 6);
GENICAM_SLOT(GENICAM_UsbCamera, getFamilyName, 7);
GENICAM_SLOT(GENICAM_UsbCamera, getU3VSerialNumber, 8);
GENICAM_SLOT(GENICAM_UsbCamera, isLowSpeedSupported, 9);
GENICAM_SLOT(GENICAM_UsbCamera, isFullSpeedSupported, 10);
GENICAM_SLOT(GENICAM_UsbCamera, isHighSpeedSupported, 11);
GENICAM_SLOT(GENICAM_UsbCamera, isSuperSpeedSupported, 12);
GENICAM_SLOT(GENICAM_UsbCamera, getSpeed, 13);
GENICAM_SLOT(GENICAM_UsbCamera, getMaxPower, 14);
GENICAM_SLOT(GENICAM_UsbCamera, isDriverInstalled, 15);
GENICAM_SLOT(GENICAM_UsbInterface, addRef, 1);
GENICAM_SLOT(GENICAM_UsbInterface, release, 2);
GENICAM_SLOT(GENICAM_UsbInterface, getDescription, 3);
GENICAM_SLOT(GENICAM_UsbInterface, getVendorID, 4);
GENICAM_SLOT(GENICAM_UsbInterface, getDeviceID, 5);
GENICAM_SLOT(GENICAM_UsbInterface, getSubsystemID, 6);
GENICAM_SLOT(GENICAM_UsbInterface, getRevision, 7);
GENICAM_SLOT(GENICAM_UsbInterface, getSpeed, 8);
GENICAM_SLOT(GENICAM_CLCamera, addRef, 1);
GENICAM_SLOT(GENICAM_CLCamera, release, 2);
GENICAM_SLOT(GENICAM_CLCamera, getVenderName, 3);
GENICAM_SLOT(GENICAM_CLCamera, getModelName, 4);
GENICAM_SLOT(GENICAM_CLCamera, getManufactureInfo, 5);
GENICAM_SLOT(GENICAM_CLCamera, getVersion, 6);
GENICAM_SLOT(GENICAM_CLCamera, getSerialNum, 7);
GENICAM_SLOT(GENICAM_CLInterface, addRef, 1);
GENICAM_SLOT(GENICAM_CLInterface, release, 2);
GENICAM_SLOT(GENICAM_CLInterface, getDescription, 3);
GENICAM_SLOT(GENICAM_CLInterface, getVendorName, 4);
GENICAM_SLOT(GENICAM_CLInterface, getPortId, 5);
GENICAM_SLOT(GENICAM_CLInterface, getInterfaceType, 6);
GENICAM_SLOT(GENICAM_CLInterface, setBoardConfig, 7);
GENICAM_SLOT(GENICAM_CLInterface, getParamValue, 8);
GENICAM_SLOT(GENICAM_CLInterface, setParamValue, 9);
GENICAM_SLOT(GENICAM_CLInterface, setInterfaceType, 10);
GENICAM_SLOT(GENICAM_CLInterface, setBoardConfigEx, 11);
GENICAM_SLOT(GENICAM_Frame, addRef, 1);
GENICAM_SLOT(GENICAM_Frame, release, 2);
GENICAM_SLOT(GENICAM_Frame, clone, 3);
GENICAM_SLOT(GENICAM_Frame, reset, 4);
GENICAM_SLOT(GENICAM_Frame, valid, 5);
GENICAM_SLOT(GENICAM_Frame, getImage, 6);
GENICAM_SLOT(GENICAM_Frame, getFrameStatus, 7);
GENICAM_SLOT(GENICAM_Frame, getImageWidth, 8);
GENICAM_SLOT(GENICAM_Frame, getImageHeight, 9);
GENICAM_SLOT(GENICAM_Frame, getImageSize, 10);
GENICAM_SLOT(GENICAM_Frame, getImagePixelFormat, 11);
GENICAM_SLOT(GENICAM_Frame, getImageTimeStamp, 12);
GENICAM_SLOT(GENICAM_Frame, getBlockId, 13);
GENICAM_SLOT(GENICAM_Frame, getPayLoadTypes, 14);
GENICAM_SLOT(GENICAM_Frame, getChunkCount, 15);
GENICAM_SLOT(GENICAM_Frame, getChunkDataByIndex, 16);
GENICAM_SLOT(GENICAM_Frame, getImagePaddingX, 17);
GENICAM_SLOT(GENICAM_Frame, getImagePaddingY, 18);
GENICAM_SLOT(GENICAM_StreamSource, addRef, 1);
GENICAM_SLOT(GENICAM_StreamSource, release, 2);
GENICAM_SLOT(GENICAM_StreamSource, startGrabbing, 3);
GENICAM_SLOT(GENICAM_StreamSource, stopGrabbing, 4);
GENICAM_SLOT(GENICAM_StreamSource, isGrabbing, 5);
GENICAM_SLOT(GENICAM_StreamSource, getFrame, 6);
GENICAM_SLOT(GENICAM_StreamSource, attachGrabbing, 7);
GENICAM_SLOT(GENICAM_StreamSource, detachGrabbing, 8);
GENICAM_SLOT(GENICAM_StreamSource, setBufferCount, 9);
GENICAM_SLOT(GENICAM_StreamSource, attachGrabbingEx, 10);
GENICAM_SLOT(GENICAM_StreamSource, detachGrabbingEx, 11);
GENICAM_SLOT(GENICAM_StreamSource, setInterPacketTimeout, 12);
GENICAM_SLOT(GENICAM_StreamSource, setSingleResendMaxPacketNum, 13);
GENICAM_SLOT(GENICAM_StreamSource, setMaxLostPacketNum, 14);
GENICAM_SLOT(GENICAM_StreamSource, getStatisticsInfo, 15);
GENICAM_SLOT(GENICAM_StreamSource, resetStatisticsInfo, 16);
GENICAM_SLOT(GENICAM_StreamSource, clearFrameBuffer, 17);
GENICAM_SLOT(GENICAM_EventSubscribe, addRef, 1);
GENICAM_SLOT(GENICAM_EventSubscribe, release, 2);
GENICAM_SLOT(GENICAM_EventSubscribe, subscribeConnectArgs, 3);
GENICAM_SLOT(GENICAM_EventSubscribe, unsubscribeConnectArgs, 4);
GENICAM_SLOT(GENICAM_EventSubscribe, subscribeParamUpdate, 5);
GENICAM_SLOT(GENICAM_EventSubscribe, unsubscribeParamUpdate, 6);
GENICAM_SLOT(GENICAM_EventSubscribe, subscribeStreamArg, 7);
GENICAM_SLOT(GENICAM_EventSubscribe, unsubscribeStreamArg, 8);
GENICAM_SLOT(GENICAM_EventSubscribe, subscribeConnectArgsEx, 9);
GENICAM_SLOT(GENICAM_EventSubscribe, unsubscribeConnectArgsEx, 10);
GENICAM_SLOT(GENICAM_EventSubscribe, subscribeParamUpdateEx, 11);
GENICAM_SLOT(GENICAM_EventSubscribe, unsubscribeParamUpdateEx, 12);
GENICAM_SLOT(GENICAM_EventSubscribe, subscribeStreamArgEx, 13);
GENICAM_SLOT(GENICAM_EventSubscribe, unsubscribeStreamArgEx, 14);
GENICAM_SLOT(GENICAM_EventSubscribe, subscribeMsgChannelEx, 15);
GENICAM_SLOT(GENICAM_EventSubscribe, unsubscribeMsgChannelEx, 16);
GENICAM_SLOT(GENICAM_AcquisitionControl, addRef, 1);
GENICAM_SLOT(GENICAM_AcquisitionControl, release, 2);
GENICAM_SLOT(GENICAM_AcquisitionControl, acquisitionFrameCount, 3);
GENICAM_SLOT(GENICAM_AcquisitionControl, acquisitionFrameRate, 4);
GENICAM_SLOT(GENICAM_AcquisitionControl, acquisitionFrameRateEnable, 5);
GENICAM_SLOT(GENICAM_AcquisitionControl, acquisitionMode, 6);
GENICAM_SLOT(GENICAM_AcquisitionControl, exposureAuto, 7);
GENICAM_SLOT(GENICAM_AcquisitionControl, exposureMode, 8);
GENICAM_SLOT(GENICAM_AcquisitionControl, exposureTime, 9);
GENICAM_SLOT(GENICAM_AcquisitionControl, triggerActivation, 10);
GENICAM_SLOT(GENICAM_AcquisitionControl, triggerDelay, 11);
GENICAM_SLOT(GENICAM_AcquisitionControl, triggerMode, 12);
GENICAM_SLOT(GENICAM_AcquisitionControl, triggerSelector, 13);
GENICAM_SLOT(GENICAM_AcquisitionControl, triggerSource, 14);
GENICAM_SLOT(GENICAM_AcquisitionControl, triggerSoftware, 15);
GENICAM_SLOT(GENICAM_AnalogControl, addRef, 1);
GENICAM_SLOT(GENICAM_AnalogControl, release, 2);
GENICAM_SLOT(GENICAM_AnalogControl, blackLevelSelector, 3);
GENICAM_SLOT(GENICAM_AnalogControl, blackLevelAuto, 4);
GENICAM_SLOT(GENICAM_AnalogControl, blackLevel, 5);
GENICAM_SLOT(GENICAM_AnalogControl, gainAuto, 6);
GENICAM_SLOT(GENICAM_AnalogControl, gainRaw, 7);
GENICAM_SLOT(GENICAM_AnalogControl, gamma, 8);
GENICAM_SLOT(GENICAM_AnalogControl, balanceRatioSelector, 9);
GENICAM_SLOT(GENICAM_AnalogControl, balanceWhiteAuto, 10);
GENICAM_SLOT(GENICAM_AnalogControl, balanceRatio, 11);
GENICAM_SLOT(GENICAM_DigitalIOControl, addRef, 1);
GENICAM_SLOT(GENICAM_DigitalIOControl, release, 2);
GENICAM_SLOT(GENICAM_DigitalIOControl, lineSelector, 3);
GENICAM_SLOT(GENICAM_DigitalIOControl, lineDebouncerTimeAbs, 4);
GENICAM_SLOT(GENICAM_DigitalIOControl, userOutputSelector, 5);
GENICAM_SLOT(GENICAM_DigitalIOControl, userOutputValue, 6);
GENICAM_SLOT(GENICAM_ImageFormatControl, addRef, 1);
GENICAM_SLOT(GENICAM_ImageFormatControl, release, 2);
GENICAM_SLOT(GENICAM_ImageFormatControl, height, 3);
GENICAM_SLOT(GENICAM_ImageFormatControl, width, 4);
GENICAM_SLOT(GENICAM_ImageFormatControl, offsetX, 5);
GENICAM_SLOT(GENICAM_ImageFormatControl, offsetY, 6);
GENICAM_SLOT(GENICAM_ImageFormatControl, pixelFormat, 7);
GENICAM_SLOT(GENICAM_ImageFormatControl, reverseX, 8);
GENICAM_SLOT(GENICAM_ImageFormatControl, reverseY, 9);
GENICAM_SLOT(GENICAM_ISPControl, addRef, 1);
GENICAM_SLOT(GENICAM_ISPControl, release, 2);
GENICAM_SLOT(GENICAM_ISPControl, brightness, 3);
GENICAM_SLOT(GENICAM_ISPControl, sharpness, 4);
GENICAM_SLOT(GENICAM_ISPControl, sharpnessAuto, 5);
GENICAM_SLOT(GENICAM_ISPControl, sharpnessEnable, 6);
GENICAM_SLOT(GENICAM_ISPControl, contrast, 7);
GENICAM_SLOT(GENICAM_ISPControl, hue, 8);
GENICAM_SLOT(GENICAM_ISPControl, saturation, 9);
GENICAM_SLOT(GENICAM_DeviceControl, addRef, 1);
GENICAM_SLOT(GENICAM_DeviceControl, release, 2);
GENICAM_SLOT(GENICAM_DeviceControl, deviceUserID, 3);
GENICAM_SLOT(GENICAM_TransportLayerControl, addRef, 1);
GENICAM_SLOT(GENICAM_TransportLayerControl, release, 2);
GENICAM_SLOT(GENICAM_TransportLayerControl, gevSCPD, 3);
GENICAM_SLOT(GENICAM_UserSetControl, addRef, 1);
GENICAM_SLOT(GENICAM_UserSetControl, release, 2);
GENICAM_SLOT(GENICAM_UserSetControl, restoreDefault, 3);
GENICAM_SLOT(GENICAM_UserSetControl, setCurrentUserSet, 4);
GENICAM_SLOT(GENICAM_UserSetControl, saveUserSet, 5);
GENICAM_SLOT(GENICAM_UserSetControl, getCurrentUserSet, 6);
GENICAM_SLOT(GENICAM_UserSetControl, isAvailable, 7);

#undef GENICAM_SLOT
#undef GENICAM_CHECK

#ifdef __cplusplus
}
#endif
