#pragma once

/*
 * The simulated card and PCIe drivers as one driver module, and the control of its devices. A program names the
 * module's file in the stored settings, for each family that it wants simulated; a test reaches the same devices by
 * opening the same file with dlopen and calling these functions. The families are "GigECard", "PCIe" and "CLCard".
 *
 * A GigE card comes with one port, and a simulated GigE Vision camera behind it on a link of its own; so the process
 * must be in a private user and network namespace. Its path has the form of a PCI device interface's,
 * "\\?\pci#ven_10ee&dev_5085&subsys_00011d0f#4&1a2b3c4d&0&0008#{d1c92580-3bc6-435e-b932-608063b9282a}", for the card's
 * stack reads the slot from it. The n-th PCIe camera since the start or the last reset has the serial number
 * "PCIE000n". Any thread may call any function; each gives 0, or -1 when the family or the device is unknown, or the
 * call cannot be done.
 */

#ifdef __cplusplus
extern "C" {
#endif

#define QXSIM_PLUG "QXSIM_plug"
#define QXSIM_PLUG_LOOSE "QXSIM_plugLoose"
#define QXSIM_UNPLUG "QXSIM_unplug"
#define QXSIM_SET_LINK "QXSIM_setLink"
#define QXSIM_RESET "QXSIM_reset"
#define QXSIM_POST_EVENT "QXSIM_postEvent"
#define QXSIM_OPEN_DEVICES "QXSIM_openDevices"
#define QXSIM_HOLD_CLOSES "QXSIM_holdCloses"
#define QXSIM_HELD_CLOSES "QXSIM_heldCloses"

/** Plugs in a device under that path, which no present device of the family may have; one plugged in again under a
 * path that it had since the last reset is the same device, with the same serial numbers. QXSIM_plugLoose plugs in
 * one that leaves 0 what loose firmware and drivers leave 0: the GigE card's camera the height, chunk payload size and
 * layout id of its trailers (and it fills its last stream packet up), the PCIe camera the payload size of its frames'
 * leaders, the CameraLink card the height of its frame headers. */
typedef int (*QXSIM_Plug)(const char* family, const char* path);
/** Unplugs the device: it is no longer listed, and what is open of it is cut off. */
typedef int (*QXSIM_Unplug)(const char* family, const char* path);
/** Takes the device's link down (0) or up again: the GigE card's cable, the PCIe camera's answers. */
typedef int (*QXSIM_SetLink)(const char* family, const char* path, int up);
/** Unplugs every device of every family; the devices plugged in after it are numbered from 1 again. */
typedef int (*QXSIM_Reset)(void);
/** Has the camera on a port of the CameraLink card send an event without data, which the card's driver puts into its
 * event ring. */
typedef int (*QXSIM_PostEvent)(const char* family, const char* path, unsigned port, unsigned short eventId);
/** How many devices of the family its table has opened and not yet closed; -1 for a family that it does not drive. */
typedef int (*QXSIM_OpenDevices)(const char* family);
/** Holds (1) each close of a device of the family that the library makes from now on, until it is let go (0): the
 * closes that wait then end. A close that is held has not yet closed its device. */
typedef int (*QXSIM_HoldCloses)(const char* family, int hold);
/** How many closes of the family are held at this moment; -1 for a family that it does not drive. */
typedef int (*QXSIM_HeldCloses)(const char* family);

#ifdef __cplusplus
}
#endif
