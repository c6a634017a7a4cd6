/* The result codes and records of the C interfaces. An application includes qxsdk/iqx.h, which includes this. */
#pragma once

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

/** Stops the compilation when a record is not laid out as the library expects, as under a #pragma pack. */
#define IQX_ASSERT_SIZE(type, size) typedef char type##_has_its_size[sizeof(type) == (size) ? 1 : -1]

/* ---- Results ---- */

#define IQX_OK 0
#define IQX_ERR_GENERAL (-101)           /**< The operation failed, or the handle is busy getting its camera back. */
#define IQX_ERR_HANDLE (-102)            /**< The handle is null, or has been destroyed. */
#define IQX_ERR_PARAM (-103)             /**< A pointer is null, or an argument is not one that the call takes. */
#define IQX_ERR_FRAME_HANDLE (-104)      /**< The frame record holds no frame. */
#define IQX_ERR_FRAME (-105)             /**< The frame holds no image. */
#define IQX_ERR_OBJECT_MISSING (-106)    /**< There is no such camera, or it is not open. */
#define IQX_ERR_IP (-107)                /**< The camera is on a foreign subnet, or refused the forced address. */
#define IQX_ERR_NO_MEMORY (-108)         /**< Memory is short. */
#define IQX_ERR_BUFFER_TOO_SMALL (-109)  /**< The result does not fit the caller's buffer. */
#define IQX_ERR_FEATURE_TYPE (-110)      /**< The camera has no feature of that name and type. */
#define IQX_ERR_ACCESS (-111)            /**< The feature or register cannot be read or written now (see below). */
#define IQX_ERR_RANGE (-112)             /**< The value is outside its range, or off its increment. */
#define IQX_ERR_NOT_SUPPORTED (-113)     /**< Not for this kind of camera or image. */
#define IQX_ERR_REGRAB_ACTIVE (-114)     /**< No frame, because the handle is restarting its stream. */
#define IQX_ERR_RECONNECT_ACTIVE (-115)  /**< No frame, because the camera was lost and is not back yet. */
#define IQX_ERR_REFUSED (-116)           /**< The camera refused the connection, or the stream the buffer count. */
#define IQX_ERR_NOT_GRABBING (-117)      /**< The stream is not grabbing. */
#define IQX_ERR_NOT_OPEN (-118)          /**< The camera is closed or offline. */
#define IQX_ERR_NO_FRAME (-119)          /**< No frame came in time. */
#define IQX_ERR_ALREADY_CONNECTED (-120) /**< The camera is open, and the call needs it closed. */
#define IQX_ERR_GRABBING (-121)          /**< The stream is grabbing, and the call needs it stopped. */
#define IQX_ERR_STOP_FAILED (-122)       /**< The operation could not be stopped. */
#define IQX_ERR_STATISTICS (-123)        /**< The statistics cannot be read or reset. */

/* IQX_ERR_ACCESS stands for each of these: the feature is not available at present, or not readable for a read or not
 * writeable for a write (as "Width", "Height" and "PixelFormat" while a GenTL camera, a CoaXPress card or a CameraLink
 * card port grabs); the camera refused or failed a read, a write, a command or a new answer time-out; an enumeration's
 * value or symbol matches none of its entries; a register or memory access finds the camera closed or refused; or what
 * is written to a camera behind a capture card (its geometry, pixel format or tap geometry, or a user set that it
 * loads) cannot be carried over to the card. */

/** A text of at most 255 characters, always terminated. */
#define IQX_TEXT_SIZE 256
typedef char IQX_Text[IQX_TEXT_SIZE];

/* ---- Devices ---- */

/** The technology by which a camera is reached. */
typedef enum IQX_ECameraType {
    IQX_CAMERA_GIGE = 0,
    IQX_CAMERA_USB3 = 1,
    IQX_CAMERA_CL = 2,
    IQX_CAMERA_PCIE = 3,
    IQX_CAMERA_GENTL = 5,
    IQX_CAMERA_CL_CARD = 6,
    IQX_CAMERA_BEHIND_CL_CARD = 7,
    IQX_CAMERA_CXP_CARD = 8,
    IQX_CAMERA_BEHIND_CXP_CARD = 9,
    IQX_CAMERA_GIGE_CARD = 10,
    IQX_CAMERA_BEHIND_GIGE_CARD = 11,
    IQX_CAMERA_UNDEFINED = 255
} IQX_ECameraType;

/** The kinds of interface, as bits of a mask: bit n is the IQX_ECameraType n. A device record names only the first
 *  four; an enumeration's mask takes the others too, for the capture cards and the cameras behind them. Another bit, as
 *  that of GenTL, which is searched by naming its producer, fails the enumeration. */
typedef enum IQX_EInterfaceType {
    /** In a mask: GigE, USB3, CL and PCIe, and the GigE capture cards with the cameras behind them; not the CameraLink
     *  or CoaXPress capture cards, nor the cameras on them. */
    IQX_INTERFACE_ALL = 0,
    IQX_INTERFACE_GIGE = 1,
    IQX_INTERFACE_USB3 = 2,
    IQX_INTERFACE_CL = 4,
    IQX_INTERFACE_PCIE = 8,
    IQX_INTERFACE_CL_CARD = 64,           /**< The ports of CameraLink capture cards. */
    IQX_INTERFACE_BEHIND_CL_CARD = 128,   /**< The cameras on their ports. */
    IQX_INTERFACE_CXP_CARD = 256,         /**< The ports of CoaXPress capture cards. */
    IQX_INTERFACE_BEHIND_CXP_CARD = 512,  /**< The cameras on their ports. */
    IQX_INTERFACE_GIGE_CARD = 1024,       /**< GigE capture cards. */
    IQX_INTERFACE_BEHIND_GIGE_CARD = 2048 /**< The cameras behind them, which IQX_INTERFACE_GIGE lists too. */
} IQX_EInterfaceType;
/** In a device record: none of those. */
#define IQX_INTERFACE_OTHER 0xFFFFFFFFu

/** What a connection may do with a GigE Vision camera. */
typedef enum IQX_EAccessPermission {
    IQX_ACCESS_OPEN = 0,      /**< Nobody controls the camera. */
    IQX_ACCESS_EXCLUSIVE = 1, /**< Other hosts can neither write nor read. */
    IQX_ACCESS_CONTROL = 2,   /**< Other hosts can read. */
    IQX_ACCESS_CONTROL_WITH_SWITCHOVER = 3,
    IQX_ACCESS_MONITOR = 4, /**< Watch only, while another host controls. */
    IQX_ACCESS_UNKNOWN = 254,
    IQX_ACCESS_UNDEFINED = 255
} IQX_EAccessPermission;

/** The ways in which a GigE Vision camera gets its address, as bits of a mask. */
typedef enum IQX_EIpConfig {
    IQX_IP_CONFIG_PERSISTENT = 1,
    IQX_IP_CONFIG_DHCP = 2,
    IQX_IP_CONFIG_LINK_LOCAL = 4
} IQX_EIpConfig;

typedef struct IQX_GigECameraInfo {
    uint32_t ipConfigOptions; /**< The IQX_EIpConfig bits that the camera supports. */
    uint32_t ipConfigCurrent; /**< Those that are switched on. */
    uint32_t reserved0[3];
    IQX_Text macAddress;
    IQX_Text ipAddress;
    IQX_Text subnetMask;
    IQX_Text gateway;
    IQX_Text protocolVersion;
    IQX_Text ipConfiguration; /**< "Valid", or "Invalid On This Interface" on a foreign subnet. */
    IQX_Text reserved1[6];
} IQX_GigECameraInfo;
IQX_ASSERT_SIZE(IQX_GigECameraInfo, 3092);

typedef struct IQX_UsbCameraInfo {
    bool lowSpeedSupported;
    bool fullSpeedSupported;
    bool highSpeedSupported;
    bool superSpeedSupported;
    bool driverInstalled;
    uint32_t reserved0[4];
    IQX_Text configurationValid;
    IQX_Text genCPVersion;
    IQX_Text u3vVersion;
    IQX_Text deviceGUID;
    IQX_Text familyName;
    IQX_Text u3vSerialNumber;
    IQX_Text speed;
    IQX_Text maxPower;
    IQX_Text reserved1[4];
} IQX_UsbCameraInfo;
IQX_ASSERT_SIZE(IQX_UsbCameraInfo, 3096);

/** The network adapter on which a camera was found. */
typedef struct IQX_GigEInterfaceInfo {
    IQX_Text description;
    IQX_Text macAddress;
    IQX_Text ipAddress;
    IQX_Text subnetMask;
    IQX_Text gateway;
    IQX_Text reserved[5];
} IQX_GigEInterfaceInfo;
IQX_ASSERT_SIZE(IQX_GigEInterfaceInfo, 2560);

/** The USB controller on which a camera was found. */
typedef struct IQX_UsbInterfaceInfo {
    IQX_Text description;
    IQX_Text vendorID;
    IQX_Text deviceID;
    IQX_Text subsystemID;
    IQX_Text revision;
    IQX_Text speed;
    IQX_Text usbPortId; /**< The camera's port. */
    IQX_Text reserved[3];
} IQX_UsbInterfaceInfo;
IQX_ASSERT_SIZE(IQX_UsbInterfaceInfo, 2560);

/** One camera, as it announced itself. What does not apply to it is zero. */
typedef struct IQX_DeviceInfo {
    uint32_t cameraType; /**< An IQX_ECameraType. A camera behind a GigE capture card counts as IQX_CAMERA_GIGE. */
    uint32_t reserved0[5];
    IQX_Text cameraKey;  /**< Identifies the camera in every enumeration. */
    IQX_Text cameraName; /**< The name that its user gave it ("DeviceUserID"); may be empty. */
    IQX_Text serialNumber;
    IQX_Text vendorName;
    IQX_Text modelName;
    IQX_Text manufactureInfo;
    IQX_Text deviceVersion;
    IQX_Text reserved1[5];
    union {
        IQX_GigECameraInfo gigeCameraInfo; /**< IQX_CAMERA_GIGE */
        IQX_UsbCameraInfo usbCameraInfo;   /**< IQX_CAMERA_USB3 */
    } cameraInfo;
    uint32_t interfaceType; /**< One IQX_EInterfaceType bit, or IQX_INTERFACE_OTHER. */
    uint32_t reserved2[5];
    IQX_Text interfaceName;
    IQX_Text reserved3[5];
    union {
        IQX_GigEInterfaceInfo gigeInterfaceInfo; /**< IQX_CAMERA_GIGE, unless behind a capture card */
        IQX_UsbInterfaceInfo usbInterfaceInfo;   /**< IQX_CAMERA_USB3 */
    } interfaceInfo;
} IQX_DeviceInfo;
IQX_ASSERT_SIZE(IQX_DeviceInfo, 10312);

/** An enumeration lists no more cameras than this. */
#define IQX_MAX_DEVICES 100

typedef struct IQX_DeviceList {
    uint32_t count;
    IQX_DeviceInfo* pDevInfo; /**< The library's own table, which the next enumeration rewrites. */
} IQX_DeviceList;
IQX_ASSERT_SIZE(IQX_DeviceList, 16);

typedef enum IQX_ETransmissionType {
    IQX_TRANSMISSION_UNICAST = 0,
    IQX_TRANSMISSION_MULTICAST = 1
} IQX_ETransmissionType;

/** Where a GigE Vision camera sends its stream. */
typedef struct IQX_TransmissionType {
    uint32_t type;      /**< An IQX_ETransmissionType. */
    uint32_t ipAddress; /**< The multicast group; the first number of the dotted form is the most significant byte. */
    uint16_t port;      /**< The UDP port of the multicast stream. */
    uint8_t reserved[130];
} IQX_TransmissionType;
IQX_ASSERT_SIZE(IQX_TransmissionType, 140);

typedef struct IQX_UpgradeParam {
    uint8_t modeFlag;          /**< Has no effect: there is one way to upgrade. */
    const char* pFullFilePath; /**< The firmware file, which must stay in place until the upgrade has ended. */
} IQX_UpgradeParam;
IQX_ASSERT_SIZE(IQX_UpgradeParam, 16);

/* ---- Features ---- */

/* The type of a feature. Not an enumeration, whose values C limits to those of an int. */
#define IQX_FEATURE_UNKNOWN 0u /**< The camera has no such feature, or is not open. */
#define IQX_FEATURE_INT 0x10000000u
#define IQX_FEATURE_FLOAT 0x20000000u
#define IQX_FEATURE_ENUM 0x30000000u
#define IQX_FEATURE_BOOL 0x40000000u
#define IQX_FEATURE_STRING 0x50000000u
#define IQX_FEATURE_COMMAND 0x60000000u
#define IQX_FEATURE_CATEGORY 0x70000000u
#define IQX_FEATURE_REGISTER 0x80000000u
#define IQX_FEATURE_UNDEFINED 0x90000000u /**< The camera is gone. */

/** The kind of user to whom a feature should be shown. */
typedef enum IQX_EFeatureVisibility {
    IQX_VISIBILITY_BEGINNER = 0,
    IQX_VISIBILITY_EXPERT = 1,
    IQX_VISIBILITY_GURU = 2,
    IQX_VISIBILITY_INVISIBLE = 3,
    IQX_VISIBILITY_UNDEFINED = 99
} IQX_EFeatureVisibility;

typedef struct IQX_EnumEntryInfo {
    uint64_t value;
    IQX_Text symbol;
} IQX_EnumEntryInfo;
IQX_ASSERT_SIZE(IQX_EnumEntryInfo, 264);

typedef struct IQX_EnumEntryList {
    uint32_t nEnumEntryBufferSize;     /**< In: the bytes at pEnumEntryInfo. Out: the bytes that the entries need. */
    IQX_EnumEntryInfo* pEnumEntryInfo; /**< The caller's array. */
} IQX_EnumEntryList;
IQX_ASSERT_SIZE(IQX_EnumEntryList, 16);

/* ---- Frames ---- */

/** Codes of the GenICam Pixel Format Naming Convention, whose bits 16 to 23 hold the bits per pixel. A camera may
 * report codes that have no name here. */
typedef enum IQX_EPixelType {
    IQX_PIXEL_MONO1P = 0x01010037,
    IQX_PIXEL_MONO2P = 0x01020038,
    IQX_PIXEL_MONO4P = 0x01040039,
    IQX_PIXEL_MONO8 = 0x01080001,
    IQX_PIXEL_MONO8S = 0x01080002,
    IQX_PIXEL_MONO10 = 0x01100003,
    IQX_PIXEL_MONO10_PACKED = 0x010C0004,
    IQX_PIXEL_MONO12 = 0x01100005,
    IQX_PIXEL_MONO12_PACKED = 0x010C0006,
    IQX_PIXEL_MONO14 = 0x01100025,
    IQX_PIXEL_MONO16 = 0x01100007,
    IQX_PIXEL_BAYER_GR8 = 0x01080008,
    IQX_PIXEL_BAYER_RG8 = 0x01080009,
    IQX_PIXEL_BAYER_GB8 = 0x0108000A,
    IQX_PIXEL_BAYER_BG8 = 0x0108000B,
    IQX_PIXEL_BAYER_GR10 = 0x0110000C,
    IQX_PIXEL_BAYER_RG10 = 0x0110000D,
    IQX_PIXEL_BAYER_GB10 = 0x0110000E,
    IQX_PIXEL_BAYER_BG10 = 0x0110000F,
    IQX_PIXEL_BAYER_GR12 = 0x01100010,
    IQX_PIXEL_BAYER_RG12 = 0x01100011,
    IQX_PIXEL_BAYER_GB12 = 0x01100012,
    IQX_PIXEL_BAYER_BG12 = 0x01100013,
    IQX_PIXEL_BAYER_GR10_PACKED = 0x010C0026,
    IQX_PIXEL_BAYER_RG10_PACKED = 0x010C0027,
    IQX_PIXEL_BAYER_GB10_PACKED = 0x010C0028,
    IQX_PIXEL_BAYER_BG10_PACKED = 0x010C0029,
    IQX_PIXEL_BAYER_GR12_PACKED = 0x010C002A,
    IQX_PIXEL_BAYER_RG12_PACKED = 0x010C002B,
    IQX_PIXEL_BAYER_GB12_PACKED = 0x010C002C,
    IQX_PIXEL_BAYER_BG12_PACKED = 0x010C002D,
    IQX_PIXEL_BAYER_GR16 = 0x0110002E,
    IQX_PIXEL_BAYER_RG16 = 0x0110002F,
    IQX_PIXEL_BAYER_GB16 = 0x01100030,
    IQX_PIXEL_BAYER_BG16 = 0x01100031,
    IQX_PIXEL_MONO1C = 0x012000FF,
    IQX_PIXEL_RGB8 = 0x02180014,
    IQX_PIXEL_BGR8 = 0x02180015,
    IQX_PIXEL_RGBA8 = 0x02200016,
    IQX_PIXEL_BGRA8 = 0x02200017,
    IQX_PIXEL_RGB10 = 0x02300018,
    IQX_PIXEL_BGR10 = 0x02300019,
    IQX_PIXEL_RGB12 = 0x0230001A,
    IQX_PIXEL_BGR12 = 0x0230001B,
    IQX_PIXEL_YUV411 = 0x020C001E,
    IQX_PIXEL_YUV422 = 0x0210001F,
    IQX_PIXEL_RGB8_PLANAR = 0x02180021,
    IQX_PIXEL_RGB10_PLANAR = 0x02300022,
    IQX_PIXEL_RGB12_PLANAR = 0x02300023,
    IQX_PIXEL_RGB16_PLANAR = 0x02300024,
    IQX_PIXEL_RGB16 = 0x02300033,
    IQX_PIXEL_YUV422_YUYV = 0x02100032,
    IQX_PIXEL_YUV444 = 0x02180020
} IQX_EPixelType;
#define IQX_PIXEL_UNDEFINED 0xFFFFFFFFu

/** Which of the waiting frames a fetch returns. */
typedef enum IQX_EGrabStrategy {
    IQX_GRAB_SEQUENTIAL = 0,     /**< The oldest; every frame is delivered in turn. */
    IQX_GRAB_LATEST_IMAGE = 1,   /**< The newest; older frames are dropped. */
    IQX_GRAB_UPCOMING_IMAGE = 2, /**< The first frame that starts after the fetch was called. */
    IQX_GRAB_UNDEFINED = 3       /**< Taken as sequential. */
} IQX_EGrabStrategy;

typedef struct IQX_FrameInfo {
    uint64_t blockID;            /**< The number that the camera gave the frame. */
    uint32_t frameStatus;        /**< The transport's status; 0 is good. */
    uint32_t imageWidth;         /**< Pixels. */
    uint32_t imageHeight;        /**< Lines. */
    uint32_t imageSize;          /**< Bytes. */
    uint32_t imagePixelFormat;   /**< An IQX_EPixelType. */
    uint64_t imageTimeStamp;     /**< Ticks of the camera's clock. */
    uint32_t chunkCount;         /**< Chunks of data that came with the image. */
    uint32_t imagePaddingX;      /**< Bytes after each line. */
    uint32_t imagePaddingY;      /**< Bytes after the last line. */
    uint32_t imageRecvFrameTime; /**< Microseconds from the frame's first byte to its last. */
    uint32_t reserved[20];
} IQX_FrameInfo;
IQX_ASSERT_SIZE(IQX_FrameInfo, 136);

typedef struct IQX_Frame {
    void* frameHandle; /**< Opaque, and no address; it keeps the image alive. Null when the record holds no frame. */
    uint8_t* pData;    /**< The image: the stream's own buffer, unless the frame is a clone. */
    IQX_FrameInfo frameInfo;
    uint64_t reserved[5];
} IQX_Frame;
IQX_ASSERT_SIZE(IQX_Frame, 192);

/** The frame is released when the procedure returns; clone it to keep it. */
typedef void (*IQX_FrameCallBack)(IQX_Frame* pFrame, void* pUser);

typedef struct IQX_ChunkDataInfo {
    uint32_t chunkID;
    uint32_t paramCnt;
    IQX_Text* pParamNames; /**< "<feature> Value:<value>" for each feature in the chunk; valid as long as the frame. */
} IQX_ChunkDataInfo;
IQX_ASSERT_SIZE(IQX_ChunkDataInfo, 16);

/* ---- Images. A destination may be the source's own memory. ---- */

/** How the missing colours of a Bayer image are found. The methods get better and slower in this order. */
typedef enum IQX_EBayerDemosaic {
    IQX_DEMOSAIC_NEAREST = 0,
    IQX_DEMOSAIC_BILINEAR = 1,
    IQX_DEMOSAIC_EDGE_DIRECTED = 2,
    IQX_DEMOSAIC_DEFAULT = 255 /**< Edge-directed, as is any other value. */
} IQX_EBayerDemosaic;

typedef struct IQX_PixelConvertParam {
    uint32_t nWidth;
    uint32_t nHeight;
    uint32_t ePixelFormat; /**< An IQX_EPixelType. */
    const uint8_t* pSrcData;
    uint32_t nSrcDataLen;     /**< Bytes; at least what the size and format need. */
    uint32_t nPaddingX;       /**< Bytes after each line of the source. */
    uint32_t nPaddingY;       /**< Bytes after its last line. */
    uint32_t eBayerDemosaic;  /**< An IQX_EBayerDemosaic. */
    uint32_t eDstPixelFormat; /**< IQX_PIXEL_MONO8, _RGB8, _BGR8 or _BGRA8. */
    uint8_t* pDstBuf;
    uint32_t nDstBufSize;
    uint32_t nDstDataLen; /**< Out: the bytes written. */
    uint32_t reserved[8];
} IQX_PixelConvertParam;
IQX_ASSERT_SIZE(IQX_PixelConvertParam, 96);

typedef enum IQX_EFlipType {
    IQX_FLIP_VERTICAL = 0,  /**< Top and bottom change places. */
    IQX_FLIP_HORIZONTAL = 1 /**< Left and right change places. */
} IQX_EFlipType;

typedef struct IQX_FlipImageParam {
    uint32_t nWidth;
    uint32_t nHeight;
    uint32_t ePixelFormat; /**< IQX_PIXEL_MONO8, _RGB8 or _BGR8. */
    uint32_t eFlipType;    /**< An IQX_EFlipType. */
    const uint8_t* pSrcData;
    uint32_t nSrcDataLen; /**< Bytes; at least what the size and format need. */
    uint8_t* pDstBuf;
    uint32_t nDstBufSize; /**< At least nSrcDataLen. */
    uint32_t nDstDataLen; /**< Out: the bytes written. */
    uint32_t reserved[8];
} IQX_FlipImageParam;
IQX_ASSERT_SIZE(IQX_FlipImageParam, 80);

/** Clockwise. */
typedef enum IQX_ERotationAngle { IQX_ROTATE_90 = 0, IQX_ROTATE_180 = 1, IQX_ROTATE_270 = 2 } IQX_ERotationAngle;

typedef struct IQX_RotateImageParam {
    uint32_t nWidth; /**< Width and height are replaced by those of the rotated image. */
    uint32_t nHeight;
    uint32_t ePixelFormat;   /**< IQX_PIXEL_MONO8, _RGB8 or _BGR8. */
    uint32_t eRotationAngle; /**< An IQX_ERotationAngle. */
    const uint8_t* pSrcData;
    uint32_t nSrcDataLen; /**< Bytes; at least what the size and format need. */
    uint8_t* pDstBuf;
    uint32_t nDstBufSize; /**< At least nSrcDataLen. */
    uint32_t nDstDataLen; /**< Out: the bytes written. */
    uint32_t reserved[8];
} IQX_RotateImageParam;
IQX_ASSERT_SIZE(IQX_RotateImageParam, 80);

/** The places in the array of the flat pixel conversions, which holds the numbers of an IQX_PixelConvertParam. */
typedef enum IQX_VI_EConvertParam {
    IQX_VI_CONVERT_WIDTH,
    IQX_VI_CONVERT_HEIGHT,
    IQX_VI_CONVERT_PIXEL_FORMAT,
    IQX_VI_CONVERT_SRC_DATA_LEN,
    IQX_VI_CONVERT_PADDING_X,
    IQX_VI_CONVERT_PADDING_Y,
    IQX_VI_CONVERT_BAYER_DEMOSAIC,
    IQX_VI_CONVERT_DST_PIXEL_FORMAT,
    IQX_VI_CONVERT_DST_BUF_SIZE,
    IQX_VI_CONVERT_DST_DATA_LEN, /**< Not written. */
    IQX_VI_CONVERT_PARAM_COUNT
} IQX_VI_EConvertParam;

/** BMP, JPEG and PNG hold 8 bits a sample. TIFF keeps the depth of a mono or Bayer image, in 16-bit samples. */
typedef enum IQX_EImageType {
    IQX_IMAGE_BMP = 0,
    IQX_IMAGE_JPEG = 1,
    IQX_IMAGE_PNG = 2,
    IQX_IMAGE_TIFF_RAW = 3,           /**< A Bayer image is stored as grey, as the sensor saw it. */
    IQX_IMAGE_TIFF_RAW_STRETCHED = 4, /**< The same, with the valid bits moved to the top of the sample. */
    IQX_IMAGE_TIFF_COLOR = 5,         /**< A Bayer image is stored as RGB, unless its format is a packed one. */
    IQX_IMAGE_TIFF_COLOR_STRETCHED = 6
} IQX_EImageType;

typedef struct IQX_SaveImageParam {
    uint32_t nWidth;
    uint32_t nHeight;
    uint32_t ePixelFormat; /**< An IQX_EPixelType. */
    const uint8_t* pSrcData;
    uint32_t nSrcDataLen;    /**< Bytes; at least what the size and format need. */
    uint32_t eImageType;     /**< IQX_IMAGE_BMP or IQX_IMAGE_JPEG. */
    uint32_t nQuality;       /**< JPEG: 1 to 100. */
    uint32_t eBayerDemosaic; /**< An IQX_EBayerDemosaic. */
    uint32_t nDstBufSize;
    uint8_t* pDstBuf;
    uint32_t nDataLen; /**< Out: the bytes written. */
    uint32_t reserved[8];
} IQX_SaveImageParam;
IQX_ASSERT_SIZE(IQX_SaveImageParam, 96);

typedef struct IQX_SaveImageToFileParam {
    uint32_t nWidth;
    uint32_t nHeight;
    uint32_t ePixelFormat; /**< An IQX_EPixelType. */
    const uint8_t* pSrcData;
    uint32_t nSrcDataLen; /**< Bytes; at least what the size and format need. */
    uint32_t eImageType;  /**< An IQX_EImageType. */
    const char* pImagePath;
    uint32_t nQuality;       /**< JPEG: 51 to 99. PNG: the compression, 0 (none) to 9. */
    uint32_t eBayerDemosaic; /**< An IQX_EBayerDemosaic; a 16-bit TIFF takes "nearest" for "edge-directed". */
    uint32_t reserved[8];
} IQX_SaveImageToFileParam;
IQX_ASSERT_SIZE(IQX_SaveImageToFileParam, 80);

/* ---- Statistics ---- */

typedef struct IQX_U3VStreamStatisticsInfo {
    uint32_t imageError;      /**< Frames completed with an error. */
    uint32_t lostPacketBlock; /**< Frames that lost data. */
    uint32_t overrideBlock;   /**< Frames overwritten before they were fetched. */
    uint32_t missingBlockID;  /**< Block ids of which nothing arrived. */
    uint32_t reserved0[8];
    uint32_t imageReceived; /**< Frames received. */
    double fps;             /**< Frames per second. */
    double bandwidth;       /**< Mbit/s. */
    uint32_t reserved1[12];
} IQX_U3VStreamStatisticsInfo, IQX_PCIEStreamStatisticsInfo;
IQX_ASSERT_SIZE(IQX_U3VStreamStatisticsInfo, 120);

typedef struct IQX_GigEStreamStatisticsInfo {
    uint32_t lostPacket;          /**< Packets that never arrived. */
    uint32_t resendPacket;        /**< Packets received through resend. */
    uint32_t resendRequest;       /**< Resend requests sent. */
    uint32_t redundantPacket;     /**< Packets received twice. */
    uint32_t recoveredPacket;     /**< Missing packets that arrived after all. */
    uint32_t invalidFormatPacket; /**< Packets that could not be understood. */
    uint32_t reserved0[4];
    uint32_t imageError;                     /**< Frames completed with an error. */
    uint32_t lostPacketBlock;                /**< Frames that lost packets. */
    uint32_t missingBlockID;                 /**< Block ids of which nothing arrived. */
    uint32_t tooManyConsecutiveResendsBlock; /**< Frames given up after too long a run of missing packets. */
    uint32_t tooManyLostPacketBlock;         /**< Frames given up after too many lost packets. */
    uint32_t extraBlockCount;                /**< Frames given up after too many requests for one packet. */
    uint32_t reserved1[5];
    uint32_t imageReceived; /**< Frames received. */
    double fps;             /**< Frames per second. */
    double bandwidth;       /**< Mbit/s. */
    uint32_t reserved2[4];
} IQX_GigEStreamStatisticsInfo;
IQX_ASSERT_SIZE(IQX_GigEStreamStatisticsInfo, 120);

typedef struct IQX_StreamStatisticsInfo {
    uint32_t cameraType; /**< An IQX_ECameraType, which selects the member below. */
    __extension__ union {
        IQX_PCIEStreamStatisticsInfo pcieStatisticsInfo; /**< IQX_CAMERA_PCIE */
        IQX_U3VStreamStatisticsInfo u3vStatisticsInfo;   /**< IQX_CAMERA_USB3 */
        IQX_GigEStreamStatisticsInfo gigeStatisticsInfo; /**< IQX_CAMERA_GIGE */
    };
} IQX_StreamStatisticsInfo;
IQX_ASSERT_SIZE(IQX_StreamStatisticsInfo, 128);

/* ---- Events. A record, and all that it points to, lives only for the call of the procedure. ---- */

typedef enum IQX_EConnectEvent { IQX_EVENT_OFFLINE = 0, IQX_EVENT_ONLINE = 1 } IQX_EConnectEvent;

/** The camera was lost, or is back. */
typedef struct IQX_SConnectArg {
    uint32_t event; /**< An IQX_EConnectEvent. */
    uint32_t reserved[10];
} IQX_SConnectArg;
IQX_ASSERT_SIZE(IQX_SConnectArg, 44);

typedef enum IQX_EStreamEvent {
    IQX_STREAM_EVENT_NORMAL = 1,                       /**< The frame was handed out. */
    IQX_STREAM_EVENT_LOST_PACKET = 3,                  /**< It was given up for missing packets. */
    IQX_STREAM_EVENT_IMAGE_ERROR = 4,                  /**< The camera marked it as bad; see the status. */
    IQX_STREAM_EVENT_CHANNEL_ERROR = 5,                /**< The stream must be restarted. */
    IQX_STREAM_EVENT_TOO_MANY_CONSECUTIVE_RESENDS = 6, /**< Given up: too long a run of missing packets. */
    IQX_STREAM_EVENT_TOO_MANY_LOST_PACKETS = 7,        /**< Given up: too many missing packets. */
    IQX_STREAM_EVENT_TOO_MANY_RESEND_REQUESTS = 8      /**< Given up: too many requests for one packet. */
} IQX_EStreamEvent;

/** Something happened to a frame of the stream. */
typedef struct IQX_SStreamArg {
    uint32_t channel;
    uint64_t blockID;
    uint64_t timestamp;
    uint32_t streamEventStatus; /**< An IQX_EStreamEvent. */
    uint32_t status;            /**< As the transport reports it. */
} IQX_SStreamArg;
IQX_ASSERT_SIZE(IQX_SStreamArg, 32);

/** Features have changed. */
typedef struct IQX_SParamUpdateArg {
    bool isPoll;
    uint32_t reserved[10];
    uint32_t paramCnt;
    IQX_Text* pParamNames; /**< Null when paramCnt is 0. */
} IQX_SParamUpdateArg;
IQX_ASSERT_SIZE(IQX_SParamUpdateArg, 56);

/** A GigE Vision camera sent an event, and the features bound to it have their new values. */
typedef struct IQX_SMsgChannelArg {
    uint16_t eventID;
    uint16_t channelID; /**< The stream channel that the event refers to. */
    uint64_t blockID;
    uint64_t timestamp;
    uint32_t reserved[8];
    uint32_t paramCnt;
    IQX_Text* pParamNames; /**< Null when paramCnt is 0. */
} IQX_SMsgChannelArg;
IQX_ASSERT_SIZE(IQX_SMsgChannelArg, 72);

/** A camera sent an event; here are its own bytes. */
typedef struct IQX_SMsgChannelArgEx {
    uint16_t eventID;
    uint16_t channelID; /**< The stream channel that the event refers to. */
    uint64_t blockID;
    uint64_t timestamp;
    const uint8_t* eventData;
    uint32_t eventDataLen;
} IQX_SMsgChannelArgEx;
IQX_ASSERT_SIZE(IQX_SMsgChannelArgEx, 40);

typedef void (*IQX_ConnectCallBack)(const IQX_SConnectArg* pArg, void* pUser);
typedef void (*IQX_StreamCallBack)(const IQX_SStreamArg* pArg, void* pUser);
typedef void (*IQX_ParamUpdateCallBack)(const IQX_SParamUpdateArg* pArg, void* pUser);
typedef void (*IQX_MsgChannelCallBack)(const IQX_SMsgChannelArg* pArg, void* pUser);
typedef void (*IQX_MsgChannelCallBackEx)(const IQX_SMsgChannelArgEx* pArg, void* pUser);

#define IQX_MAX_ERROR_LIST_NUM 128

/** The features that loading a configuration file could not restore, in the order of their first failure. */
typedef struct IQX_ErrorList {
    uint32_t count; /**< Of the names below; any more are dropped. */
    IQX_Text names[IQX_MAX_ERROR_LIST_NUM];
} IQX_ErrorList;
IQX_ASSERT_SIZE(IQX_ErrorList, 32772);
