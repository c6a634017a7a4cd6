/*
 * Keeps the entry points of a GenTL producer in one table of function pointers, built from a
 * single macro list. ProducerEntries expands the list into members that start out pointing at a
 * stub, and resolveEntries() expands the same list to overwrite them with the addresses found in a
 * loaded library. Users call through the members as they would call the functions; StreamBuffers
 * does so through a reference, so the table must outlive it. A name added to the list gets both
 * its member and its lookup, and its absence from a library then makes resolveEntries() stop
 * there.
 */
#pragma once

#include "platform/SharedLibrary.h"
#include "transport/gentl/GenTL.h"

#include <string>

namespace Korva::KRGenTL {

/// The 57 entry points of a producer, in the order in which they are resolved.
#define QX_GENTL_ENTRIES(X)                                                                                            \
    X(GCInitLib)                                                                                                       \
    X(GCCloseLib)                                                                                                      \
    X(GCGetInfo)                                                                                                       \
    X(GCGetLastError)                                                                                                  \
    X(GCReadPort)                                                                                                      \
    X(GCWritePort)                                                                                                     \
    X(GCReadPortStacked)                                                                                               \
    X(GCWritePortStacked)                                                                                              \
    X(GCGetPortURL)                                                                                                    \
    X(GCGetPortInfo)                                                                                                   \
    X(GCGetNumPortURLs)                                                                                                \
    X(GCGetPortURLInfo)                                                                                                \
    X(GCRegisterEvent)                                                                                                 \
    X(GCUnregisterEvent)                                                                                               \
    X(TLOpen)                                                                                                          \
    X(TLClose)                                                                                                         \
    X(TLGetInfo)                                                                                                       \
    X(TLGetNumInterfaces)                                                                                              \
    X(TLGetInterfaceID)                                                                                                \
    X(TLGetInterfaceInfo)                                                                                              \
    X(TLOpenInterface)                                                                                                 \
    X(TLUpdateInterfaceList)                                                                                           \
    X(IFClose)                                                                                                         \
    X(IFGetInfo)                                                                                                       \
    X(IFGetNumDevices)                                                                                                 \
    X(IFGetDeviceID)                                                                                                   \
    X(IFUpdateDeviceList)                                                                                              \
    X(IFGetDeviceInfo)                                                                                                 \
    X(IFOpenDevice)                                                                                                    \
    X(IFGetParentTL)                                                                                                   \
    X(DevGetPort)                                                                                                      \
    X(DevGetNumDataStreams)                                                                                            \
    X(DevGetDataStreamID)                                                                                              \
    X(DevOpenDataStream)                                                                                               \
    X(DevGetInfo)                                                                                                      \
    X(DevClose)                                                                                                        \
    X(DevGetParentIF)                                                                                                  \
    X(DSAnnounceBuffer)                                                                                                \
    X(DSAllocAndAnnounceBuffer)                                                                                        \
    X(DSFlushQueue)                                                                                                    \
    X(DSStartAcquisition)                                                                                              \
    X(DSStopAcquisition)                                                                                               \
    X(DSGetInfo)                                                                                                       \
    X(DSGetBufferID)                                                                                                   \
    X(DSClose)                                                                                                         \
    X(DSRevokeBuffer)                                                                                                  \
    X(DSQueueBuffer)                                                                                                   \
    X(DSGetBufferInfo)                                                                                                 \
    X(DSGetBufferChunkData)                                                                                            \
    X(DSGetParentDev)                                                                                                  \
    X(DSGetNumBufferParts)                                                                                             \
    X(DSGetBufferPartInfo)                                                                                             \
    X(EventGetData)                                                                                                    \
    X(EventGetDataInfo)                                                                                                \
    X(EventGetInfo)                                                                                                    \
    X(EventFlush)                                                                                                      \
    X(EventKill)

/// Stands for an entry that is not resolved: it answers that the producer is not there.
template <class Entry>
struct Unresolved;

// Takes the parameter list apart from the pointer type, so that one template yields a stub of the
// right signature for every entry, with no cast. It matches only pointers to functions that return
// GC_ERROR. The primary template is declared but not defined, so an entry with another return type
// fails to compile in ProducerEntries instead of getting a stub that returns the wrong thing.
template <class... Arguments>
struct Unresolved<GenTL::GC_ERROR (*)(Arguments...)> {
    // The parameters are unnamed because nothing reads or writes them: output arguments keep what
    // the caller put there, so the result has to be checked before they are used.
    // StreamBuffers::baseOf(), for example, gets GC_ERR_NOT_INITIALIZED from an unresolved
    // DSGetBufferInfo and returns null without looking at the size. The function is static, so its
    // address is a plain function pointer that can be stored in the same member as a producer's
    // own function.
    static GenTL::GC_ERROR call(Arguments...) { return GenTL::GC_ERR_NOT_INITIALIZED; }
};

/// The addresses of a producer's entry points. Each answers GC_ERR_NOT_INITIALIZED until it is resolved.
struct ProducerEntries {
// Declares one pointer, named like the exported symbol, with the stub as its default value.
// TLOpen, for example, becomes a member TLOpen of type GenTL::PTLOpen, set to
// &Unresolved<GenTL::PTLOpen>::call. As the default belongs to the member, a new ProducerEntries
// can be called through before anything is resolved, and after a resolve that stopped halfway the
// entries not reached still have a function behind them.
#define QX_GENTL_MEMBER(name) GenTL::P##name name = &Unresolved<GenTL::P##name>::call;
    // The list puts nothing between its items, so the semicolon that ends each declaration has to
    // come from the macro above. Members are laid out in list order, which is also the order of
    // lookup. A new name needs a matching pointer type in GenTL, its own name with a P in front,
    // or neither this struct nor resolveEntries() compiles.
    QX_GENTL_ENTRIES(QX_GENTL_MEMBER)
#undef QX_GENTL_MEMBER
};

/// Resolves the entries in their order, each stored as soon as it is found. Returns the name of the first that the
/// library lacks, and leaves it and those after it unresolved; empty when all were found.
std::string resolveEntries(const Platform::SharedLibrary& library, ProducerEntries& entries);

} // namespace Korva::KRGenTL
