/*
 * Opens, refreshes and closes card interfaces and their ports through the proxy, for searches and
 * connections alike. An InterfaceTurn takes the card's turn, reuses the held interface or opens
 * one, and updates its device list; a held handle that the SDK calls invalid is dropped and
 * replaced within the same turn. openInterface() and closeInterface() keep the proxy's set of open
 * interfaces in step with the SDK, and openStream() and closePort() work on one port's handles.
 * The text and description readers take the SDK call as a function, so the caller chooses what is
 * asked.
 */
#include "transport/coaxpress/CXPPort.h"

#include "log/Log.h"
#include "transport/common/FamilyLine.h"
#include "transport/common/PathTurns.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace Korva::KRGenTL::CXPPort {

namespace {

/// A description larger than this is not believed.
constexpr size_t MaxDescriptionSize = 64u << 20;

std::unique_lock<std::mutex> turnAt(const std::string& interfaceId)
{
    return takeTurnAt("CoaXPress interface " + interfaceId);
}

/// Whether the SDK answered an update of the interface's list as it does for a handle that it does not know; such an
/// interface is forgotten. Under the card's turn.
bool forgetIfUnknown(void* hIF, GenTL::GC_ERROR update, const std::string& interfaceId, DUzEre::CallSite site)
{
    // Any other error, such as a timeout, says nothing about the handle itself, so the interface
    // stays held.
    if (update != GenTL::GC_ERR_INVALID_HANDLE)
        return false;
    QX_LOG_AT(site, DUzEre::priorityWarn,
              "interface [%s] hIF[0x%" PRIxPTR "] is known no more: its card was pulled out, and what was open of it "
              "is lost.",
              interfaceId.c_str(), shown(hIF));
    CXPCaptureCardProxy::getInstance().forgetInterface(hIF);
    return true;
}

} // namespace

InterfaceTurn::InterfaceTurn(const std::string& interfaceId, const std::string& key, bool tellOpen,
                             DUzEre::CallSite site)
    : m_turn(turnAt(interfaceId))
{
    CXPCaptureCardProxy& proxy = CXPCaptureCardProxy::getInstance();
    // Stands for "no usable handle yet". The early returns below leave m_update at the same code,
    // so updated() is false after them.
    GenTL::GC_ERROR update = GenTL::GC_ERR_INVALID_HANDLE;
    m_hIF = proxy.getHandle(key);
    if (m_hIF) {
        update = proxy.IFUpdateDeviceList(m_hIF, nullptr, ListTimeoutMs);
        if (forgetIfUnknown(m_hIF, update, interfaceId, site))
            m_hIF = nullptr;
    }
    if (!m_hIF) {
        if (!proxy.getGenTL()) {
            QX_LOG_AT(site, DUzEre::priorityError, "TL Handle is null. Confirm if the CXP library exists");
            return;
        }
        if (tellOpen)
            QX_LOG_AT(site, DUzEre::priorityInfo, "TLOpen ID:[%s]", interfaceId.c_str());
        m_hIF = openInterface(interfaceId);
        if (!m_hIF)
            return;
        // The new handle is in the proxy's open set but under no key, and the end of the turn
        // releases the lock alone. The caller has to record the handle with addHandle() or close
        // it with closeInterface().
        m_opened = true;
        update = proxy.IFUpdateDeviceList(m_hIF, nullptr, ListTimeoutMs);
    }
    m_update = update;
}

bool InterfaceTurn::updated(DUzEre::CallSite site) const
{
    if (m_update != GenTL::GC_ERR_SUCCESS)
        QX_LOG_AT(site, DUzEre::priorityError, "IFUpdateDeviceList failed. eRet:[%d]", m_update);
    return m_update == GenTL::GC_ERR_SUCCESS;
}

void checkUnlisted(const std::vector<std::string>& listed)
{
    CXPCaptureCardProxy& proxy = CXPCaptureCardProxy::getInstance();
    // The IDs are a copy, so the proxy's lock is free while this loop waits for each card's turn.
    for (const std::string& interfaceId : proxy.heldInterfaceIds()) {
        if (std::ranges::find(listed, interfaceId) != listed.end())
            continue;
        const std::unique_lock turn = turnAt(interfaceId);
        // Looked up under the turn, since the interface may have been closed or replaced after the
        // IDs were copied.
        if (void* hIF = proxy.getHandle(interfaceId))
            forgetIfUnknown(hIF, proxy.IFUpdateDeviceList(hIF, nullptr, ListTimeoutMs), interfaceId, {});
    }
}

void* openInterface(const std::string& interfaceId)
{
    CXPCaptureCardProxy& proxy = CXPCaptureCardProxy::getInstance();
    void* hIF = nullptr;
    // Success is zero in GenTL, so a branch on the bare result is the failure branch, here and in
    // the calls below.
    if (const GenTL::GC_ERROR result = proxy.TLOpenInterface(proxy.getGenTL(), interfaceId.c_str(), &hIF)) {
        QX_LOG_ERROR("TLOpenInterface failed. eRet:[%d]", result);
        return nullptr;
    }
    // Without this entry closeInterface() would take the interface for closed and return true
    // without calling IFClose.
    proxy.enterOpenInterface(hIF);
    return hIF;
}

bool closeInterface(void* hIF, const std::string& key, const char* refused, DUzEre::CallSite site)
{
    CXPCaptureCardProxy& proxy = CXPCaptureCardProxy::getInstance();
    // A search and the last port of a card may let go of its interface at once; the one that comes second finds it
    // closed.
    if (!proxy.leaveOpenInterface(hIF))
        return true;
    const GenTL::GC_ERROR result = proxy.IFClose(hIF);
    if (result == GenTL::GC_ERR_SUCCESS)
        return true;
    logFamilyLineAt(site, DUzEre::priorityError, refused, result);
    // A handle that the SDK does not know is open no more: kept, it would be given to every later open of the card.
    if (result == GenTL::GC_ERR_INVALID_HANDLE)
        return true;
    // Undoes leaveOpenInterface() above, so that a later close tries the SDK again.
    proxy.enterOpenInterface(hIF);
    // getHandle() looks up keys with a port number and would never find a bare interface ID: "A"
    // is therefore stored as "A#0", while "A#2" is kept as it is.
    proxy.addHandle(key.find('#') == std::string::npos ? makeCXPKey(key, 0) : key, hIF);
    return false;
}

bool openStream(void* hDev, CXPPortHandles& handles)
{
    CXPCaptureCardProxy& proxy = CXPCaptureCardProxy::getInstance();
    CXPPortHandles opened;
    // The copy starts with the caller's device, so fail() closes that device as well as whatever
    // was opened here. What the SDK refused to close is handed back in `handles`.
    opened.hDev = handles.hDev;
    opened.hDevPort = handles.hDevPort;
    const auto fail = [&] {
        closePort(opened);
        handles = opened;
        return false;
    };
    uint32_t streams = 0;
    if (const GenTL::GC_ERROR result = proxy.DevGetNumDataStreams(hDev, &streams)) {
        QX_LOG_ERROR("DevGetNumDataStreams fail eRet:[%d]", result);
        return fail();
    }
    if (streams == 0) {
        QX_LOG_ERROR("numDS:[%u]", streams);
        return fail();
    }
    char streamId[1024] = {};
    size_t size = sizeof streamId;
    // Index 0 is the device's first stream; further ones are not used.
    if (const GenTL::GC_ERROR result = proxy.DevGetDataStreamID(hDev, 0, streamId, &size)) {
        QX_LOG_ERROR("DevGetDataStreamID fail eRet:[%d]", result);
        return fail();
    }
    // Ends the text within the array even if the SDK filled all 1024 bytes.
    streamId[sizeof streamId - 1] = '\0';
    QX_LOG_INFO("dsID:%s", streamId);
    if (const GenTL::GC_ERROR result = proxy.DevOpenDataStream(hDev, streamId, &opened.hDS)) {
        // A refused call may have written to its output. Cleared, the handle is not taken for an
        // open one by closePort(); the event and the SDK's own handle below are treated the same
        // way.
        opened.hDS = nullptr;
        QX_LOG_ERROR("DevOpenDataStream fail eRet:[%d]", result);
        return fail();
    }
    if (const GenTL::GC_ERROR result = proxy.GCRegisterEvent(opened.hDS, GenTL::EVENT_NEW_BUFFER, &opened.evt)) {
        opened.evt = nullptr;
        QX_LOG_ERROR("GCRegisterEvent fail eRet:[%d]", result);
        return fail();
    }
    if (const GenTL::GC_ERROR result = proxy.qw_sim_register_handle(opened.hDS, &opened.hSim)) {
        opened.hSim = nullptr;
        QX_LOG_ERROR("register_handle error:%d\n", result);
        return fail();
    }
    handles = opened;
    return true;
}

bool closePort(CXPPortHandles& handles)
{
    CXPCaptureCardProxy& proxy = CXPCaptureCardProxy::getInstance();
    bool closed = true;
    if (handles.hDS) {
        // The event is unregistered through the stream's handle, so this has to come before
        // DSClose.
        if (handles.evt) {
            if (const GenTL::GC_ERROR result = proxy.GCUnregisterEvent(handles.hDS, GenTL::EVENT_NEW_BUFFER)) {
                QX_LOG_ERROR("GCUnregisterEvent error:%d\n", result);
                closed = false;
            }
            // Cleared even after a refusal: a second closePort() would go straight to closing the
            // stream.
            handles.evt = nullptr;
        }
        // A stream or device that refuses to close keeps its handle, so the caller can try again.
        // The steps after it run all the same.
        if (const GenTL::GC_ERROR result = proxy.DSClose(handles.hDS)) {
            QX_LOG_ERROR("DSClose failed. eRet:%d", result);
            closed = false;
        } else {
            handles.hDS = nullptr;
        }
    }
    if (handles.hDev) {
        if (const GenTL::GC_ERROR result = proxy.DevClose(handles.hDev)) {
            QX_LOG_ERROR("DevClose failed. eRet:%d", result);
            closed = false;
        } else {
            handles.hDev = nullptr;
            // This handle has no close call of its own here; it goes with the device.
            handles.hDevPort = nullptr;
        }
    }
    if (handles.hSim) {
        if (const GenTL::GC_ERROR result = proxy.qw_sim_unregister_handle(handles.hSim)) {
            QX_LOG_ERROR("unregister_handle error:%d\n", result);
            closed = false;
        }
        handles.hSim = nullptr;
    }
    return closed;
}

std::string readText(const std::function<GenTL::GC_ERROR(char* buffer, size_t* size)>& query, GenTL::GC_ERROR* result)
{
    char buffer[256] = {};
    size_t size = sizeof buffer;
    const GenTL::GC_ERROR answer = query(buffer, &size);
    if (result)
        *result = answer;
    // An empty text may also be a successful answer, and `result` is what tells the two apart.
    if (answer)
        return {};
    buffer[sizeof buffer - 1] = '\0';
    return buffer;
}

std::optional<uint32_t> countDevices(void* hIF, DUzEre::CallSite site)
{
    CXPCaptureCardProxy& proxy = CXPCaptureCardProxy::getInstance();
    uint32_t count = 0;
    // Zero devices is a valid answer; an empty optional means that the question itself failed.
    if (const GenTL::GC_ERROR result = proxy.IFGetNumDevices(hIF, &count)) {
        QX_LOG_AT(site, DUzEre::priorityError, "IFGetNumDevices failed. eRet:[%d]", result);
        return std::nullopt;
    }
    return count;
}

const char* boardMode(uint32_t devices)
{
    // No devices at all also gives "3", the same as three or more.
    return devices == 1 ? "0" : devices == 2 ? "1" : "3";
}

std::optional<CXPPortHandles> handlesOf(const std::string& key, void** hIF)
{
    const std::optional<CXPKey> split = splitCXPKey(key);
    if (!split) {
        QX_LOG_ERROR("port of key [%s] is no port of a card", key.c_str());
        return std::nullopt;
    }
    CXPCaptureCardProxy& proxy = CXPCaptureCardProxy::getInstance();
    void* handle = proxy.getHandle(key);
    // Written before the null check, so the caller sees a null interface when none is held. After
    // a malformed key it is left as it was.
    if (hIF)
        *hIF = handle;
    if (!handle)
        return std::nullopt;
    const std::optional<SDevHandleInfo> info = proxy.getDevHandleInfo(handle);
    if (!info)
        return std::nullopt;
    // The index is in range, because splitCXPKey() refuses ports below 0 and from CXPPortCount on.
    return info->ports[static_cast<size_t>(split->port)];
}

const DescriptionTexts cameraDescription{
    .sizeRefused = "mallocm_qw_get_xml get xml length falied. eRet:%d",
    .size = "xml length:%d portId:%d",
    .noMemory = "malloc buf:%d bytes error\n",
    .readRefused = "m_qw_get_xml error size:%d ,eRet:%d",
};

const DescriptionTexts cardDescription{
    .sizeRefused = "mallocm_qw_get_xml get xml length falied. eRet:%d",
    .size = "Length:%d",
    .noMemory = "malloc buf:%d Bytes error\n",
    .readRefused = "m_qw_get_xml error size:%d ,eRet:%d",
};

const DescriptionTexts cardCameraDescription{
    .sizeRefused = "m_qw_sim_get_xml failed. eRet:%d.",
    .size = "Length:%d",
    .noMemory = "malloc buf:%d Bytes error\n",
    .readRefused = "get xml error\n",
};

std::vector<uint8_t> readDescription(const std::function<GenTL::GC_ERROR(void* buffer, size_t* size)>& read,
                                     const DescriptionTexts& texts, int port, DUzEre::CallSite site)
{
    size_t length = 0;
    // A null buffer asks for the size alone.
    if (const GenTL::GC_ERROR result = read(nullptr, &length)) {
        logFamilyLineAt(site, DUzEre::priorityError, texts.sizeRefused, result);
        return {};
    }
    // The SDK's sizes are 32 bits wide; a larger one is refused below.
    const int shownLength = static_cast<int>(std::min<size_t>(length, INT32_MAX));
    logFamilyLineAt(site, DUzEre::priorityInfo, texts.size, shownLength, port);
    // The limit is 64 MiB, or 67108864 bytes, and that size itself is still accepted. Refused
    // sizes are logged with the same text as a lack of memory.
    if (length == 0 || length > MaxDescriptionSize) {
        logFamilyLineAt(site, DUzEre::priorityError, texts.noMemory, shownLength);
        return {};
    }
    // One zeroed byte more than the SDK is told of: for a length of 100 the vector has 101 bytes
    // and the SDK is offered 100.
    std::vector<uint8_t> data(length + 1);
    size_t size = length;
    if (const GenTL::GC_ERROR result = read(data.data(), &size)) {
        logFamilyLineAt(site, DUzEre::priorityError, texts.readRefused, shownLength, result);
        return {};
    }
    // Cuts the spare byte off. The length is that of the first call; if the second call wrote
    // fewer bytes, the rest stays zero.
    data.resize(length);
    return data;
}

} // namespace Korva::KRGenTL::CXPPort
