/*
 * Turns port keys into SDK calls on a CoaXPress card: it lists ports, connects and disconnects
 * them, and reaches registers and camera features. Handles live in the shared proxy and are looked
 * up by key on each call; connectDevice stores them and disConnectDevice takes them away. Register
 * and feature calls take the register mutex, then the port's guard, and only then look the handles
 * up, so that a close cannot pull a handle from under them. Ports of one card share an interface
 * handle, which is closed once no key in the proxy refers to it.
 */
#include "transport/coaxpress/CXPCardProtocol.h"

#include "log/Log.h"
#include "transport/coaxpress/CXPPort.h"

#include <functional>
#include <span>

namespace Korva::KRGenTL {

namespace {

CXPCaptureCardProxy& proxy()
{
    return CXPCaptureCardProxy::getInstance();
}

/// A handle that a register access may go through, and the line that tells that it did.
struct Target {
    // Null leaves the entry out, so that one table can also name handles that are not open.
    void* handle;
    const char* success;
};

/// Tries the targets that are open, in order, until one takes the access; `result` is the last code.
bool tryTargets(std::span<const Target> targets, GenTL::GC_ERROR& result,
                const std::function<GenTL::GC_ERROR(void* target, size_t* size)>& access, uint64_t length,
                DUzEre::CallSite site = {})
{
    for (const Target& target : targets) {
        if (!target.handle)
            continue;
        // Set anew for each target, because the access gets a pointer to it and a refused one may
        // have changed it.
        size_t size = length;
        // Code 0 is the only success. `result` keeps what the caller put in when no target has a
        // handle; otherwise it holds the code of the last target tried.
        if ((result = access(target.handle, &size)) == 0) {
            QX_LOG_AT(site, DUzEre::priorityTrace, "%s", target.success);
            return true;
        }
    }
    return false;
}

} // namespace

bool CXPCaptureCardProtocol::discoveryDevice(std::vector<CTLInfo>& ports, const std::string& interfaceId)
{
    QX_LOG_INFO("begin. ID:[%s]", interfaceId.c_str());
    // Lives until the method returns, so it still stands when closeUnshared runs at the end.
    const CXPPort::InterfaceTurn turn(interfaceId, interfaceId);
    void* hIF = turn.handle();
    if (!hIF)
        return false;
    // An interface that a connected port has in the proxy stays open, and that counts as success.
    // Closing it here would take the handle from that port.
    const auto closeUnshared = [&] { return proxy().hasHandle(hIF) || CXPPort::closeInterface(hIF, interfaceId); };
    const std::optional<uint32_t> counted = turn.updated() ? CXPPort::countDevices(hIF) : std::nullopt;
    // Tests whether there is a count, not its value: a count of 0 goes on and lists one port,
    // while a failed update or count ends the listing.
    if (!counted) {
        closeUnshared();
        return false;
    }
    const uint32_t count = *counted;
    const char* mode = CXPPort::boardMode(count);
    QX_LOG_INFO("CXP mode:%s get numDevs:%u", mode, count);
    // Shared by the two readers below, each of which checks it right after its own read. A text
    // that cannot be read is logged and the listing goes on.
    GenTL::GC_ERROR result = 0;
    const auto portInfo = [&](GenTL::PORT_INFO_CMD command, const char* name) {
        std::string text = CXPPort::readText(
            [&](char* buffer, size_t* size) {
                GenTL::INFO_DATATYPE type = 0;
                return proxy().GCGetPortInfo(hIF, command, &type, buffer, size);
            },
            &result);
        if (result)
            QX_LOG_ERROR("Failed to get %s failed. eRet:[%d]", name, result);
        return text;
    };
    const auto feature = [&](const char* name) {
        std::string text = CXPPort::readText(
            [&](char* buffer, size_t* size) { return proxy().qw_genapi_get_string(hIF, name, buffer, size); }, &result);
        if (result)
            QX_LOG_ERROR("Failed to get %s failed. eRet:[%d]", name, result);
        return text;
    };
    // These four belong to the card, so they are read once and repeated in the record of each
    // port.
    const std::string vendor = portInfo(GenTL::PORT_INFO_VENDOR, "PORT_INFO_VENDOR");
    const std::string model = portInfo(GenTL::PORT_INFO_MODEL, "PORT_INFO_MODEL");
    const std::string serial = feature("SerialNumber");
    const std::string firmware = feature("FirmwareRevision");
    // Port 0 is listed even when the card reports no device.
    for (uint32_t port = 0; port == 0 || port < count; ++port) {
        // The key joins interface and port; connectDevice takes it apart again with splitCXPKey.
        const std::string key = makeCXPKey(interfaceId, static_cast<int>(port));
        QX_LOG_INFO("interfaceID:%s", key.c_str());
        CTLInfo record;
        record.addMeta("Device ID", key);
        record.addMeta("Port_STR", "Port" + std::to_string(port));
        record.addMeta("Interface And Port ID", key);
        record.addMeta("board mode", mode);
        record.addMeta("Vendor", vendor);
        record.addMeta("Model", model);
        record.addMeta("Serial Number", serial);
        record.addMeta("Version", firmware);
        record.addMeta("Manufacture Info", "Machine Vision");
        record.addMeta("User Defined Name", "");
        ports.push_back(std::move(record));
        // Tested after the record is added, so that the last port listed is at most CXPPortCount -
        // 1, however many devices the card reports.
        if (port + 1 >= static_cast<uint32_t>(CXPPortCount))
            break;
    }
    // The records stay in `ports` also when this close fails and the method returns false.
    const bool closed = closeUnshared();
    QX_LOG_INFO("end.");
    return closed;
}

// Registers the key, opens device, port and stream in that order, and gives the handles to the
// proxy once all are open. False means that nothing of this connection is kept. True with
// `cameraPresent` 0 means that the interface is held but the device did not open, so that the
// card's own registers can still be reached.
bool CXPCaptureCardProtocol::connectDevice(const std::string& key, uint32_t& cameraPresent)
{
    cameraPresent = 0;
    const std::optional<CXPKey> split = splitCXPKey(key);
    if (!split) {
        QX_LOG_ERROR("interfaceIDAndPortStr:%s names no port of a card", key.c_str());
        return false;
    }
    QX_LOG_INFO("begin. interfaceIDStr:%s PortIDStr:%d", split->interfaceId.c_str(), split->port);
    const CXPPort::InterfaceTurn turn(split->interfaceId, key);
    void* hIF = turn.handle();
    if (!hIF)
        return false;
    // Undoes what this connection did to the proxy, so that a failed connection holds no interface.
    const auto rollBack = [&] {
        // The key goes first, because hasHandle then tells whether another port still uses the
        // interface. Only when none does are the device handles forgotten and the interface
        // closed.
        proxy().deleteIFHandle(key);
        if (!proxy().hasHandle(hIF)) {
            proxy().deleteDevHandleInfo(hIF);
            CXPPort::closeInterface(hIF, key);
        }
        return false;
    };
    // From here on a failure has to leave through rollBack; otherwise the key would keep the
    // interface open with nobody connected.
    proxy().addHandle(key, hIF);
    if (!turn.updated())
        return rollBack();
    // A selector that cannot be set is logged and does not stop the connection.
    if (const GenTL::GC_ERROR result = proxy().qw_genapi_set_integer(hIF, "DeviceSelector", split->port))
        QX_LOG_ERROR("m_qw_genapi_set_integer DeviceSelector failed. eRet:[%d]", result);
    // The device is opened by a name made from the port number: port 2 opens "device2".
    const std::string deviceName = "device" + std::to_string(split->port);
    QX_LOG_INFO("deviceNumStr:%s", deviceName.c_str());
    CXPPortHandles handles;
    if (const GenTL::GC_ERROR result =
            proxy().IFOpenDevice(hIF, deviceName.c_str(), GenTL::DEVICE_ACCESS_CONTROL, &handles.hDev)) {
        // The camera stack opened the camera first: its handles are the port's.
        const std::optional<SDevHandleInfo> info = proxy().getDevHandleInfo(hIF);
        // A busy device is not enough. Without a stream handle in the proxy for this port, it is
        // handled below like a port without a camera.
        if (result == GenTL::GC_ERR_RESOURCE_IN_USE && info && info->ports[static_cast<size_t>(split->port)].hDS) {
            QX_LOG_INFO("device is open. port:%d", split->port);
            setOpen(key, true);
            holdPort(key);
            cameraPresent = 1;
            proxy().addInterfaceID(split->interfaceId);
            return true;
        }
        QX_LOG_INFO("IFOpenDevice failed. t_hDev[0x%" PRIxPTR "] eRet:[%d],deviceID:[%s] is invaild.",
                    CXPPort::shown(handles.hDev), result, deviceName.c_str());
        // The key stays registered with the interface. With the open mark false, reachesCamera
        // sends register accesses to the interface and the GenTL handle only.
        setOpen(key, false);
        return true;
    }
    if (const GenTL::GC_ERROR result = proxy().DevGetPort(handles.hDev, &handles.hDevPort)) {
        QX_LOG_ERROR("DevGetPort failed. eRet:[%d]", result);
        // Cleared so that closePort is given only what did open, whatever the failed call left
        // here.
        handles.hDevPort = nullptr;
        CXPPort::closePort(handles);
        return rollBack();
    }
    QX_LOG_INFO("open device success. register hDev to sim.  t_hDev[0x%" PRIxPTR "]", CXPPort::shown(handles.hDev));
    // openStream adds to the same struct, so after a failure closePort gets the device together
    // with whatever part of the stream was opened.
    if (!CXPPort::openStream(handles.hDev, handles)) {
        CXPPort::closePort(handles);
        return rollBack();
    }
    QX_LOG_INFO("port:[%d] t_hIF[0x%" PRIxPTR "] t_hDev[0x%" PRIxPTR "] t_hDevPort[0x%" PRIxPTR "] t_hDS[0x%" PRIxPTR
                "] t_evt[0x%" PRIxPTR "]",
                split->port, CXPPort::shown(hIF), CXPPort::shown(handles.hDev), CXPPort::shown(handles.hDevPort),
                CXPPort::shown(handles.hDS), CXPPort::shown(handles.evt));
    // Stored in one step when complete: until now a lookup of this port could not find a
    // half-opened device.
    proxy().setPortHandles(hIF, split->port, handles);
    QX_LOG_INFO("add port:%d handle.", split->port);
    // Comes after the handles are stored. Register access wants both the mark and the handles
    // before it goes to the camera.
    setOpen(key, true);
    holdPort(key);
    cameraPresent = 1;
    proxy().addInterfaceID(split->interfaceId);
    return true;
}

void CXPCaptureCardProtocol::holdPort(const std::string& key)
{
    // Cleared before the proxy gets the mark. The other way round, a loss noted right after the
    // handover would be wiped out, and a loss of an earlier connection must not make this one look
    // lost.
    m_lost->store(false);
    proxy().setCardHoldsPort(key, true, m_lost);
}

// Runs from the guard's close in disConnectDevice, while the port's event is still open. A port
// whose stream was never opened has no event and nothing to wake.
void CXPCaptureCardProtocol::endFetch(void* hIF, size_t port)
{
    const std::optional<SDevHandleInfo> info = proxy().getDevHandleInfo(hIF);
    void* event = info ? info->ports[port].evt : nullptr;
    if (!event)
        return;
    // A failure here is only a warning, since the port is closed either way.
    if (const GenTL::GC_ERROR result = proxy().EventKill(event))
        QX_LOG_WARN("EventKill failed. eRet:[%d]", result);
}

// Gives up the card's hold, lets the camera's readers go, closes the port under its guard, drops
// the key, and closes the interface if this was its last port. The order matters: each step ends
// the users of what the next one closes. A key without a handle counts as disconnected already and
// gives true; a malformed key gives false.
bool CXPCaptureCardProtocol::disConnectDevice(const std::string& key)
{
    const std::optional<CXPKey> split = splitCXPKey(key);
    if (!split)
        return false;
    QX_LOG_INFO("begin. interfaceIDStr:%s PortIDStr:%d", split->interfaceId.c_str(), split->port);
    // Done before the handle is looked up, so that the hold ends also when the interface is gone
    // already.
    proxy().setCardHoldsPort(key, false);
    void* hIF = proxy().getHandle(key);
    if (!hIF) {
        QX_LOG_INFO("not find interfaceIDAndPortStr:%s handle.", key.c_str());
        return true;
    }
    proxy().removeInterfaceID(split->interfaceId);
    QX_LOG_INFO("find interface handle. close handle.");
    // A camera on the port reads events of the port's device: its readers stop before that device closes.
    proxy().releasePort(key);
    bool result = true;
    {
        // The calls on the port, as the camera's heartbeat's and the stream's fetch, end before the port closes, and
        // find it closed after; a fetch that waits for a frame is woken rather than waited for.
        const CXPPortGuard::Closing closing =
            proxy().portGuard(key).close([&] { endFetch(hIF, static_cast<size_t>(split->port)); });
        if (const std::optional<SDevHandleInfo> info = proxy().getDevHandleInfo(hIF)) {
            // A copy: closePort works on it, and it is then written back so that later lookups
            // find the port as closePort left it, also when the close failed.
            CXPPortHandles handles = info->ports[static_cast<size_t>(split->port)];
            QX_LOG_INFO("t_hIF[0x%" PRIxPTR "] t_hDev[0x%" PRIxPTR "] t_hDS[0x%" PRIxPTR "] t_evt[0x%" PRIxPTR "]",
                        CXPPort::shown(hIF), CXPPort::shown(handles.hDev), CXPPort::shown(handles.hDS),
                        CXPPort::shown(handles.evt));
            result = CXPPort::closePort(handles);
            proxy().setPortHandles(hIF, split->port, handles);
        } else {
            QX_LOG_INFO("devHandleInfo is null.");
        }
    }
    // The key goes only after the port has closed, since the lookups by key need it until then.
    proxy().deleteIFHandle(key);
    // Another port still uses the interface. With ports 0 and 1 connected, disconnecting 0 returns
    // here, and disconnecting 1 goes on to close the interface.
    if (proxy().hasHandle(hIF))
        return result;
    QX_LOG_INFO("not exist interfaceIDAndPortStr:%s hIF:0x%" PRIxPTR, key.c_str(), CXPPort::shown(hIF));
    // When the interface does not close, its device handles stay recorded, and the failure
    // outweighs the result of the port's close.
    if (!CXPPort::closeInterface(hIF, key))
        return false;
    proxy().deleteDevHandleInfo(hIF);
    return result;
}

bool CXPCaptureCardProtocol::isOpen(const std::string& key)
{
    const std::lock_guard lock(m_openMutex);
    const auto found = m_open.find(key);
    // A key that was never connected is not open. Searching, rather than indexing, keeps a mere
    // question from adding an entry.
    return found != m_open.end() && found->second;
}

void CXPCaptureCardProtocol::setOpen(const std::string& key, bool open)
{
    const std::lock_guard lock(m_openMutex);
    m_open[key] = open;
}

bool CXPCaptureCardProtocol::reachesCamera(const std::string& key, const std::optional<CXPPortHandles>& handles)
{
    // The handles of a lost port are those of whoever opened the camera since, not the card's.
    return isOpen(key) && handles && !isLost();
}

// Offers the read to the camera's device, the interface, the GenTL handle and last the camera's
// port, and ends with the first that takes it. Success therefore tells that one of them answered,
// and only the trace line tells which.
bool CXPCaptureCardProtocol::readReg(const std::string& key, uint64_t address, void* buffer, uint64_t length)
{
    QX_LOG_TRACE("read interfaceIDAndPortStr:%s ,add:0x%" PRIx64 " ,bufferSize:%" PRIu64, key.c_str(), address, length);
    // Serializes register and feature calls of this protocol. It comes before the port's guard,
    // and reachesCamera takes m_openMutex inside both; another order could deadlock.
    const std::lock_guard lock(m_registerMutex);
    const auto use = proxy().portGuard(key).use();
    void* hIF = nullptr;
    // Looked up under the guard, so that the handles stay open until the access is over.
    const std::optional<CXPPortHandles> handles = CXPPort::handlesOf(key, &hIF);
    if (!hIF) {
        QX_LOG_ERROR("if handle is null.");
        return false;
    }
    const bool camera = reachesCamera(key, handles);
    // `handles` is dereferenced only when `camera` is true, which reachesCamera gives only if
    // there are handles.
    const Target withCamera[] = {{camera ? handles->hDev : nullptr, "GCReadPort devhandle success."},
                                 {hIF, "GCReadPort ifhandle success."},
                                 {proxy().getGenTL(), "GCReadPort tlhandle success."},
                                 {camera ? handles->hDevPort : nullptr, "GCReadPort devPortHandle success."}};
    const Target withoutCamera[] = {{hIF, "GCReadPort ifhandle(no camera) success."},
                                    {proxy().getGenTL(), "GCReadPort tlhandle(no camera) success."}};
    // Replaced by the first attempt: the interface handle was checked above, so at least one
    // target is tried.
    GenTL::GC_ERROR result = GenTL::GC_ERR_INVALID_HANDLE;
    if (tryTargets(
            camera ? std::span<const Target>(withCamera) : std::span<const Target>(withoutCamera), result,
            [&](void* target, size_t* size) { return proxy().GCReadPort(target, address, buffer, size); }, length))
        return true;
    QX_LOG_ERROR("GCReadPort add:0x%" PRIx64 ", bufferSize:%" PRIu64 " failed%s. ret:%d", address, length,
                 camera ? "" : "(no camera)", result);
    return false;
}

// Works like readReg, but a refused write moves on to the interface and then to the GenTL handle.
// True means that one of them accepted it, not that the camera did.
bool CXPCaptureCardProtocol::writeReg(const std::string& key, uint64_t address, const void* buffer, uint64_t length)
{
    QX_LOG_TRACE("write interfaceIDAndPortStr:%s ,add:0x%" PRIx64 " ,bufferSize:%" PRIu64, key.c_str(), address,
                 length);
    const std::lock_guard lock(m_registerMutex);
    const auto use = proxy().portGuard(key).use();
    void* hIF = nullptr;
    const std::optional<CXPPortHandles> handles = CXPPort::handlesOf(key, &hIF);
    if (!hIF) {
        QX_LOG_ERROR("if handle is null.");
        return false;
    }
    const bool camera = reachesCamera(key, handles);
    // Writes never go through the camera's port.
    const Target withCamera[] = {{camera ? handles->hDev : nullptr, "GCWritePort devhandle success."},
                                 {hIF, "GCWritePort ifhandle success."},
                                 {proxy().getGenTL(), "GCWritePort tlhandle success."}};
    const Target withoutCamera[] = {{hIF, "GCWritePort ifhandle(no camera) success."},
                                    {proxy().getGenTL(), "GCWritePort tlhandle(no camera) success."}};
    GenTL::GC_ERROR result = GenTL::GC_ERR_INVALID_HANDLE;
    if (tryTargets(
            camera ? std::span<const Target>(withCamera) : std::span<const Target>(withoutCamera), result,
            [&](void* target, size_t* size) { return proxy().GCWritePort(target, address, buffer, size); }, length))
        return true;
    QX_LOG_ERROR("GCWritePort add:0x%" PRIx64 ", bufferSize:%" PRIu64 " failed%s. ret:%d", address, length,
                 camera ? "" : "(no camera)", result);
    return false;
}

// The caller holds the port's guard from before this lookup until it is done with the handle,
// since a close of the port ends the handle. Null also comes back when the port has no camera port
// open.
void* CXPCaptureCardProtocol::cameraPort(const std::string& key)
{
    void* hIF = nullptr;
    const std::optional<CXPPortHandles> handles = CXPPort::handlesOf(key, &hIF);
    if (!hIF)
        return nullptr;
    if (!handles) {
        QX_LOG_ERROR("devHandleInfo is null.");
        return nullptr;
    }
    return handles->hDevPort;
}

bool CXPCaptureCardProtocol::getCameraIntegerParamValue(const std::string& key, const std::string& name, int64_t& value)
{
    const std::lock_guard lock(m_registerMutex);
    const auto use = proxy().portGuard(key).use();
    void* port = cameraPort(key);
    if (!port)
        return false;
    // Goes to the camera's port alone, with no other handles to fall back on as for registers.
    if (const GenTL::GC_ERROR result = proxy().qw_genapi_get_integer(port, name.c_str(), &value)) {
        QX_LOG_ERROR("m_qw_genapi_get_integer failed.handle:0x%" PRIxPTR " feature:%s ret:%d", CXPPort::shown(port),
                     name.c_str(), result);
        return false;
    }
    return true;
}

bool CXPCaptureCardProtocol::setCameraIntegerParamValue(const std::string& key, const std::string& name, int64_t value)
{
    const std::lock_guard lock(m_registerMutex);
    const auto use = proxy().portGuard(key).use();
    void* port = cameraPort(key);
    if (!port)
        return false;
    if (const GenTL::GC_ERROR result = proxy().qw_genapi_set_integer(port, name.c_str(), value)) {
        QX_LOG_ERROR("m_qw_genapi_set_integer failed.handle:0x%" PRIxPTR " feature:%s ret:%d", CXPPort::shown(port),
                     name.c_str(), result);
        return false;
    }
    return true;
}

// Reads the feature as text. The text is gathered apart and moved to `symbol` only on success, so
// a failed read leaves the caller's string as it was.
bool CXPCaptureCardProtocol::getCameraEnumParamValueSymbol(const std::string& key, const std::string& name,
                                                           std::string& symbol)
{
    const std::lock_guard lock(m_registerMutex);
    const auto use = proxy().portGuard(key).use();
    void* port = cameraPort(key);
    if (!port)
        return false;
    GenTL::GC_ERROR result = 0;
    std::string text = CXPPort::readText(
        [&](char* buffer, size_t* size) { return proxy().qw_genapi_get_string(port, name.c_str(), buffer, size); },
        &result);
    if (result) {
        QX_LOG_ERROR("m_qw_genapi_get_string failed.handle:0x%" PRIxPTR " feature:%s ret:%d", CXPPort::shown(port),
                     name.c_str(), result);
        return false;
    }
    QX_LOG_INFO("end.value:%s", text.c_str());
    symbol = std::move(text);
    return true;
}

// Sets the feature by the name of its entry, through the SDK's string call, so that the caller
// needs no numeric value.
bool CXPCaptureCardProtocol::setCameraEnumParamValueBySymbol(const std::string& key, const std::string& name,
                                                             const std::string& symbol)
{
    const std::lock_guard lock(m_registerMutex);
    const auto use = proxy().portGuard(key).use();
    void* port = cameraPort(key);
    if (!port)
        return false;
    if (const GenTL::GC_ERROR result = proxy().qw_genapi_set_string(port, name.c_str(), symbol.c_str())) {
        QX_LOG_ERROR("m_qw_genapi_set_string failed.handle:0x%" PRIxPTR " feature:%s ret:%d", CXPPort::shown(port),
                     name.c_str(), result);
        return false;
    }
    QX_LOG_INFO("end.value:%s", symbol.c_str());
    return true;
}

} // namespace Korva::KRGenTL
