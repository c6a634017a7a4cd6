/*
 * A simulated USB host that stands in for libusb-1.0. It is built as a shared object with libusb's own name
 * (libusb-1.0.so.0) and implements, over the simulated bus and USB3 Vision camera, the libusb calls that the library's
 * USB host uses, as libusb documents them: completions and hot-plug callbacks run inside the libusb_handle_events
 * calls, never on another thread.
 *
 * A program that only links the library reaches the simulation in one of two ways:
 * - it links this object too (CMake target qx_sim_libusb): its run path then finds this object before the system's
 *   libusb, and the library, which needs "libusb-1.0.so.0", shares it;
 * - it is started with LD_LIBRARY_PATH naming the folder of this object, and finds the calls below with
 *   dlopen("libusb-1.0.so.0", RTLD_NOW | RTLD_NOLOAD) and dlsym.
 * Then no real USB device is seen; with no camera plugged the host is empty. As the kernel does under /sys, the host
 * shows each plugged device, locked or not, in a device tree of its own: a temporary folder that it names in the
 * environment variable SYSFS_PATH when it is loaded, and removes when the process ends.
 *
 * Each call may be made from any thread and answers 0, or -1 when no camera is plugged at that place.
 */
#ifndef QXSIM_LIBUSB_H
#define QXSIM_LIBUSB_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** A USB3 Vision camera to plug in; a zero or NULL field takes the default named beside it. */
typedef struct QxSimUsbCamera {
    const char* serialNumber;    /**< "U3V00001" */
    const char* model;           /**< "U3vSim"; the vendor is "QXSDK" */
    const char* descriptionFile; /**< the path of the description file that the camera serves; its own */
    uint32_t width;              /**< 64 */
    uint32_t height;             /**< 32 */
    uint32_t frameIntervalUs;    /**< 2000, between the frames of a free run; with its feature TriggerMode On, the
                                      camera sends one frame for each TriggerSoftware instead */
    int locked;                  /**< nonzero: the process may not open it, as when a udev rule is missing */
    int twoCables;               /**< nonzero: a camera of two cables, see qxsim_usb_plug */
    int loose;                   /**< nonzero: its trailers leave their height and valid payload size 0 */
} QxSimUsbCamera;

/**
 * Plugs a camera into a port path such as "3-1" or "2-3.1" (bus, then the hub ports), replacing what was there.
 * A camera of two cables takes two places: its master half at `portPath` and its auxiliary half at the next port of
 * the same hub ("2-3.1" and "2-3.2"); both carry the serial number, the model text ending in "#Master" and "#Aux".
 * `camera` may be NULL. Answers -1 when a description file can't be read.
 */
int qxsim_usb_plug(const char* portPath, const QxSimUsbCamera* camera);
/** Pulls the camera out: its transfers end with LIBUSB_TRANSFER_NO_DEVICE and its handles fail from then on. */
int qxsim_usb_unplug(const char* portPath);
/** Plugs the camera last pulled out of that place back in, as it was. */
int qxsim_usb_replug(const char* portPath);
/** Pulls out and forgets every camera. */
void qxsim_usb_unplug_all(void);

/**
 * With 0, the host cannot tell of arrivals and removals, as libusb built without hot-plug:
 * libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG) answers 0 and a hot-plug callback is refused. 1 (the default) undoes
 * it. Takes effect for what registers from then on.
 */
void qxsim_usb_hotplug(int supported);

/* What the camera does wrong in its stream, from its next frame on; 0 ends it. */
enum {
    QXSIM_USB_SHORT_FRAME = 1, /**< the payload ends early, and the trailer says so (next frame only) */
    QXSIM_USB_JUNK_FIRST = 2,  /**< a transfer that is no leader comes before the leader (next frame only) */
    QXSIM_USB_CHUNKS = 4,      /**< the frames carry a chunk after the image */
    QXSIM_USB_NO_TRAILER = 8   /**< the frame ends without its trailer (next frame only) */
};
int qxsim_usb_stream_faults(const char* portPath, unsigned faults);

/* What the host does wrong on one endpoint of the camera; 0 ends it. */
enum {
    QXSIM_USB_STALL_NEXT = 1, /**< the next transfer stalls, and the endpoint stays halted until a clear */
    QXSIM_USB_REFUSE = 2,     /**< submissions fail with LIBUSB_ERROR_NO_MEM, as at the usbfs memory limit */
    QXSIM_USB_FAIL = 4        /**< every transfer ends in LIBUSB_TRANSFER_ERROR */
};
int qxsim_usb_endpoint_faults(const char* portPath, uint8_t endpoint, unsigned faults);

/** The camera's 32-bit register at `address`, as its features see it. */
int qxsim_usb_read_register(const char* portPath, uint64_t address, uint32_t* value);
/** Sends an event on the camera's event interface; -1 also while the host has not switched events on. */
int qxsim_usb_send_event(const char* portPath, uint16_t eventId, const void* data, size_t size);
/** How many frames the camera has sent since it was made; 0 when there is none. */
uint64_t qxsim_usb_frames_sent(const char* portPath);

/** The pixel bytes of every frame: byte `offset` of the image of block `blockId`. */
static inline uint8_t qxsim_usb_pixel(uint64_t blockId, size_t offset)
{
    return (uint8_t)(blockId + offset);
}

#ifdef __cplusplus
}
#endif

#endif
