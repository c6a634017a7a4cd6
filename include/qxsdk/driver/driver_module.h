#pragma once

/*
 * A driver module: a shared library that stands where a family's kernel driver would, for a family whose driver does
 * not exist on this system or is to be replaced. The stored settings name it, one line per family, by absolute path:
 *
 *     [Drivers]
 *     PCIe = /opt/vendor/lib/pcie-driver.so
 *
 * The families are "GigECard", "PCIe", "CLCard", "GigEFilter" and "USB3Vision". The library loads a module once, when
 * the family's driver is first needed, and never unloads it. It calls the module's one exported entry,
 * QX_getDriverModule, with the family's name, and takes the table that it returns. A module whose path is not absolute,
 * that cannot be loaded, that lacks the entry, that gives no table for the family, or whose table is of another version
 * or lacks a function, is refused with one line in the log, and the family keeps its own driver.
 *
 * Any thread may call any function of the table at any time, and several at once. The request codes and the records
 * in the buffers are the family's own.
 *
 * A table of version 1 ends before keepLentMemory; the library takes it too, and then keeps no memory of a device past
 * its close.
 */

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QX_DRIVER_MODULE_ENTRY "QX_getDriverModule"
#define QX_DRIVER_TABLE_VERSION 2u

/** What a request came to. */
typedef enum QX_DriverResult {
    QX_DRIVER_DONE = 0,
    QX_DRIVER_REFUSED = 1,  /**< not a request that the device takes in its present state */
    QX_DRIVER_FAILED = 2,   /**< taken, but it could not be carried out */
    QX_DRIVER_TIMED_OUT = 3 /**< nothing was consumed: the request may simply be made again */
} QX_DriverResult;

/** A time-out that never ends. */
#define QX_DRIVER_NO_TIMEOUT UINT32_MAX

/** Receives one device name, which it must copy to keep. */
typedef void (*QX_DriverNameSink)(void* context, const char* name);

/** Receives one notification record on a thread of the module. It must not block or call the module. */
typedef void (*QX_DriverListener)(void* context, const uint8_t* record, size_t size);

typedef struct QX_DriverTable {
    uint32_t tableVersion; /**< QX_DRIVER_TABLE_VERSION */

    /** Gives the name of each device that is present to the sink, before it returns. */
    void (*list)(QX_DriverNameSink sink, void* context);

    /** The open device, or NULL when it is absent or cannot be opened. */
    void* (*open)(const char* name);

    /** Closes a device that `open` gave; the module then touches no memory that was shared with it. */
    void (*close)(void* device);

    /**
     * Blocks until the request is answered or `timeoutMs` has passed: `in` holds `inSize` bytes for the device, and
     * `out` room for `outSize` from it. Gives one of QX_DriverResult.
     */
    int32_t (*request)(void* device, uint32_t code, const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize,
                       uint32_t timeoutMs);

    /** Replaces the listener of the family's notification records; NULL takes it away. */
    void (*listen)(QX_DriverListener listener, void* context);

    /** The driver's version, valid while the module is loaded; NULL when the driver is not installed. */
    const char* (*driverVersion)(void);

    /**
     * Keeps the memory that the device lends out (the buffers that its requests handed over and that have not come
     * back) readable after the device is closed, until the keeper that this gives is released. The keeper keeps the
     * device neither open nor in use. NULL when the device lends no memory of its own.
     */
    void* (*keepLentMemory)(void* device);

    /** Releases a keeper of keepLentMemory, also after its device is closed. */
    void (*releaseLentMemory)(void* keeper);
} QX_DriverTable;

/** The module's entry: the table for the family, or NULL when the module does not drive it. */
typedef const QX_DriverTable* (*QX_DriverModuleEntry)(const char* family);

#ifdef __cplusplus
}
#endif
