#pragma once

#include "transport/contract/TLInfo.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace Korva::KRGenTL {

/// An interface of the loaded producer, with the devices that its last discovery found.
struct SGenTLInterfaceEntry {
    CTLInfo interface;
    std::vector<CTLInfo> devices;
};

/// The interfaces of the producer, in its order, as the last interface listing found them.
struct GenTLInterfaceList {
    std::mutex mutex; ///< held for no producer call
    std::vector<SGenTLInterfaceEntry> entries;
};
GenTLInterfaceList& genTLInterfaceList();

/// The records of the connected GenTL devices, at most one for each "Interface Device ID".
struct ConnectedGenTLDevices {
    std::mutex mutex; ///< taken alone, never under a device's lock
    std::vector<CTLInfo> records;
};
ConnectedGenTLDevices& connectedGenTLDevices();

/// The devices of the producer that are open or opening. A module that an open device stands on (its interface, the
/// system, the library) is closed or opened anew only while none is: whoever does so holds the mutex throughout, and a
/// device counts itself in under it before it reads its interface's handle.
struct OpenGenTLDevices {
    std::mutex mutex; ///< held across the producer calls that close or reopen modules; taken before a device's lock
    size_t count = 0;
    /// The records that the devices open or opening in this process were opened from, by "Interface Device ID": a
    /// discovery lists them as they are, and does not open them to describe them.
    std::multimap<std::string, CTLInfo> devices;
    /// The devices that a discovery has open for a moment to describe them; an open of one waits until it is closed.
    std::set<std::string> describing;
    std::condition_variable described;
};
OpenGenTLDevices& openGenTLDevices();

/// Closes the handle of every GenTL interface object, before the producer's library closes. The caller holds the
/// mutex of the open devices, and has seen that none is open.
void closeEveryInterfaceHandle();

namespace GenTLKey {
inline constexpr char InterfaceId[] = "Interface ID";
inline constexpr char VendorName[] = "Vendor Name";
inline constexpr char DeviceId[] = "Device ID";
inline constexpr char InterfaceDeviceId[] = "Interface Device ID";
inline constexpr char TLType[] = "TL Type";
inline constexpr char DisplayName[] = "Display Name";
inline constexpr char AccessStatus[] = "Access Status";
inline constexpr char CtiPath[] = "GenTL Cti Path";
} // namespace GenTLKey

/// The part of a path after its last "/"; a backslash does not separate.
std::string producerFileName(const std::string& path);

/// The product's own producers, which discovery never re-initialises.
bool isOwnProducer(const std::string& fileName);

/// The CameraLink frame-grabber producer of the product, whose cameras get a faster link while the description loads.
inline constexpr char CameraLinkProducer[] = "RIZIVerazezuZE.cti";

} // namespace Korva::KRGenTL
