/*
 * Finds, opens and closes the camera behind one card port, and moves registers, named integers and
 * link events through the capture card SDK. Handles live in the shared proxy under a key such as
 * "card#2" and are looked up again on each register or feature call, so this class keeps only its
 * three event handles. Register, feature and connect calls hold the port's shared use, while
 * disconnecting takes its closing side, so a handle is not closed in the middle of a call.
 * Discovery and connection also take the interface's turn first. Events can be waited for only
 * after connectDevice has registered them.
 */
#include "transport/coaxpress/CXPCameraProtocol.h"

#include "log/Log.h"
#include "transport/coaxpress/CXPPort.h"
#include "transport/common/FamilyLine.h"

#include <cstring>

namespace Korva::KRGenTL {

namespace {

// Bounds one wait in getEventData, so a thread that loops over it gets control back about once a
// second and can notice a stop.
constexpr uint64_t EventTimeoutMs = 1000;
// As an array, its sizeof is 7: six letters and the terminating zero. keyOfPosition relies on that
// count.
constexpr char DevicePrefix[] = "device";

/// The SDK's packed event records: a time stamp, a handle, then what the kind adds.
namespace EventRecord {
// The sizes are byte counts without padding, since 81 and 121 are not multiples of 8. getEventData
// passes the one for its kind as the buffer length.
constexpr size_t OnlineSize = 81;
constexpr size_t OfflineSize = 84;
constexpr size_t LinkSize = 121;
constexpr size_t TimeStamp = 0;
constexpr size_t Handle = 8;
constexpr size_t OnlineFlag = 16;
constexpr size_t LinkSpeed = 21;
} // namespace EventRecord

// Written into each link record by getEventData; it is not read from the SDK's data.
constexpr uint32_t LinkEventId = 0x9600;

CXPCaptureCardProxy& proxy()
{
    return CXPCaptureCardProxy::getInstance();
}

/// Held from reading a port's handles to the end of the calls made on them: the port does not close meanwhile.
std::shared_lock<std::shared_mutex> usePort(const std::string& key)
{
    // The caller must keep the returned lock in a named variable, since a discarded one is
    // released at once.
    return proxy().portGuard(key).use();
}

uint64_t u64At(const uint8_t* record, size_t offset)
{
    // Copied byte by byte, as a packed record does not promise the alignment that a direct 64-bit
    // load would need.
    uint64_t value;
    std::memcpy(&value, record + offset, sizeof value);
    return value;
}

} // namespace

std::optional<std::string> CXPCameraProtocol::keyOfPosition(const std::string& deviceId)
{
    const size_t hash = deviceId.find('#');
    if (hash == std::string::npos || deviceId.compare(hash + 1, sizeof DevicePrefix - 1, DevicePrefix) != 0)
        return std::nullopt;
    // For "card#device2" the hash is at 4, and 4 + 7 = 11 is the index of "2", because the
    // terminating zero counted by sizeof makes up for the hash itself. The result is "card#2".
    const std::string key = deviceId.substr(0, hash) + "#" + deviceId.substr(hash + sizeof DevicePrefix);
    // Text after "device" that does not form a valid port is rejected here, so callers may split a
    // returned key without testing it again.
    if (!splitCXPKey(key))
        return std::nullopt;
    return key;
}

// Borrows the card's interface for one search: it takes the turn, files the handle under the key,
// asks for five texts and gives the key back. The record is appended only when all five queries
// succeeded, so a partly read camera never reaches the list.
bool CXPCameraProtocol::discoveryDevice(std::vector<CTLInfo>& cameras, const std::string& deviceId)
{
    const std::optional<std::string> key = keyOfPosition(deviceId);
    if (!key) {
        QX_LOG_ERROR("deviceID:[%s] is no camera position of a card.", deviceId.c_str());
        return false;
    }
    const CXPKey split = *splitCXPKey(*key);
    const std::string deviceName = DevicePrefix + std::to_string(split.port);
    QX_LOG_INFO("begin. ifIDAndPort:[%s]. deviceID:[%s].", deviceId.c_str(), deviceName.c_str());
    // A missing handle is only logged, since the turn below supplies the interface handle or ends
    // the search.
    if (!proxy().getHandle(*key))
        QX_LOG_ERROR("interface not opened! ID:[%s]", split.interfaceId.c_str());
    const CXPPort::InterfaceTurn turn(split.interfaceId, *key);
    void* hIF = turn.handle();
    if (!hIF)
        return false;
    proxy().addHandle(*key, hIF);
    // The search gives the key back on every road, unless the card or a connected camera holds it: their interface
    // and devices stay open under it, and a forgotten interface could never be opened again.
    const auto release = [&] {
        if (proxy().hasInterfaceID(split.interfaceId))
            return;
        const std::optional<SDevHandleInfo> info = proxy().getDevHandleInfo(hIF);
        // An open device on this port means that a connection is using the key, so the search must
        // leave it in place.
        if (info && info->ports[static_cast<size_t>(split.port)].hDev)
            return;
        // The key goes first, so that hasHandle then tells whether another key still uses the same
        // interface. Asked before, it would also find this search's own entry, and the interface
        // would stay open.
        proxy().deleteIFHandle(*key);
        if (!proxy().hasHandle(hIF)) {
            QX_LOG_INFO("CLOSE hIF.");
            CXPPort::closeInterface(hIF, *key, "IFClose failed. eRet:[%d]");
        }
    };
    // Without a successful update the count is not asked for, and both failures end the same way:
    // the key is given back and the card counts as not read.
    const std::optional<uint32_t> counted = turn.updated() ? CXPPort::countDevices(hIF) : std::nullopt;
    if (!counted) {
        release();
        return false;
    }
    const uint32_t count = *counted;
    struct Query {
        GenTL::DEVICE_INFO_CMD command;
        const char* name;
        bool mayBeEmpty;
        const char* empty; ///< the line for an empty value, with the result, or none
    };
    // The order is fixed: the record below takes the values by index, from 0 for the vendor to 4
    // for the serial number.
    static constexpr Query Queries[] = {
        {GenTL::DEVICE_INFO_VENDOR, "DEVICE_INFO_VENDOR", false, "buf is empty. eRet:[%d]"},
        {GenTL::DEVICE_INFO_MODEL, "DEVICE_INFO_MODEL", false, "buf is empty."},
        {GenTL::DEVICE_INFO_USER_DEFINED_NAME, "DEVICE_INFO_USER_DEFINED_NAME", true, "buf is empty."},
        {GenTL::DEVICE_INFO_VERSION, "DEVICE_INFO_VERSION", false, nullptr},
        {GenTL::DEVICE_INFO_SERIAL_NUMBER, "DEVICE_INFO_SERIAL_NUMBER", false, nullptr},
    };
    std::vector<std::string> values;
    for (const Query& query : Queries) {
        GenTL::GC_ERROR result = 0;
        GenTL::INFO_DATATYPE type = 0;
        std::string value = CXPPort::readText(
            [&](char* buffer, size_t* size) {
                return proxy().IFGetDeviceInfo(hIF, deviceName.c_str(), query.command, &type, buffer, size);
            },
            &result);
        // An SDK error ends the queries even for the user-defined name, which may be empty but
        // must still be answered.
        if (result) {
            QX_LOG_ERROR("IFGetDeviceInfo %s fail. eRet:[%d]", query.name, result);
            break;
        }
        if (value.empty())
            logFamilyLineAt(DUzEre::CallSite(), DUzEre::priorityError, query.empty, result);
        if (value.empty() && !query.mayBeEmpty)
            break;
        QX_LOG_INFO("%s:[%s] dataType:[%d]", query.name, value.c_str(), type);
        // An empty user-defined name is stored too; left out, it would shift the version and
        // serial number down by one index.
        values.push_back(std::move(value));
    }
    // A break above leaves fewer than five values, so this size test stands for "every query
    // succeeded".
    if (values.size() == std::size(Queries)) {
        CTLInfo record;
        record.addMeta("Vendor", values[0]);
        record.addMeta("Model", values[1]);
        record.addMeta("User Defined Name", values[2]);
        record.addMeta("Version", values[3]);
        record.addMeta("Serial Number", values[4]);
        record.addMeta("Interface And Port ID", *key);
        record.addMeta("Device ID", deviceId);
        record.addMeta("Manufacture Info", "Machine Vision");
        record.addMeta("Port_STR", "Port" + std::to_string(split.port));
        record.addMeta("board mode", CXPPort::boardMode(count));
        cameras.push_back(std::move(record));
    }
    release();
    // A position that holds a device but did not describe it was not read; one beyond the count is truly empty.
    return values.size() == std::size(Queries) || static_cast<uint32_t>(split.port) >= count;
}

// Ends in one of three ways: it takes over the handles stored for the port, it opens device, port
// and stream and stores them, or it fails. Both successes register the link events on the device
// in use.
bool CXPCameraProtocol::connectDevice(const std::string& key)
{
    const std::optional<CXPKey> split = splitCXPKey(key);
    if (!split) {
        QX_LOG_ERROR("interfaceIDAndPortStr:%s names no port of a card", key.c_str());
        return false;
    }
    if (!proxy().getHandle(key))
        QX_LOG_ERROR("hIF is null. reconnect interface:[%s].", split->interfaceId.c_str());
    // Not beside a search that holds the card's interface open, nor one that finds it gone.
    const CXPPort::InterfaceTurn turn(split->interfaceId, key);
    void* hIF = turn.handle();
    if (!hIF)
        return false;
    if (turn.opened())
        proxy().setDevLostControl(key, true);
    proxy().addHandle(key, hIF);
    // The handles that the card has open are taken over only while the card cannot close them.
    const auto use = usePort(key);
    // This is a snapshot from before the open; the in-use case below falls back on it.
    const std::optional<SDevHandleInfo> info = proxy().getDevHandleInfo(hIF);
    const size_t port = static_cast<size_t>(split->port);
    if (!info) {
        QX_LOG_WARN("The camera may not exist on the current port.");
    } else if (!proxy().getDevLostControl(key) && info->ports[port].hDev) {
        const CXPPortHandles& held = info->ports[port];
        registerCXPLinkEvent(held.hDev);
        QX_LOG_INFO("end. port:[%d] t_hDev[0x%" PRIxPTR "] t_hDevPort[0x%" PRIxPTR "] t_hDS[0x%" PRIxPTR
                    "] t_evt[0x%" PRIxPTR "]",
                    split->port, CXPPort::shown(held.hDev), CXPPort::shown(held.hDevPort), CXPPort::shown(held.hDS),
                    CXPPort::shown(held.evt));
        return true;
    }
    // Tested only here, because taking over open handles does not depend on the update, while
    // opening a device does.
    if (!turn.updated())
        return false;
    // A failed selection is logged and does not stop the connection, as the device is opened by
    // name.
    if (const GenTL::GC_ERROR result = proxy().qw_genapi_set_integer(hIF, "DeviceSelector", split->port))
        QX_LOG_ERROR("m_qw_genapi_set_integer DeviceSelector failed. eRet:[%d]", result);
    const std::string deviceName = DevicePrefix + std::to_string(split->port);
    QX_LOG_INFO("deviceNumStr:%s", deviceName.c_str());
    CXPPortHandles handles;
    if (const GenTL::GC_ERROR result =
            proxy().IFOpenDevice(hIF, deviceName.c_str(), GenTL::DEVICE_ACCESS_CONTROL, &handles.hDev)) {
        if (result == GenTL::GC_ERR_RESOURCE_IN_USE) {
            // A stored device gets this far only when the port is marked as lost. The SDK's answer
            // shows that the device is still open, so the stored handle is used again; with none
            // stored there is nothing to take over.
            if (info && info->ports[port].hDev) {
                registerCXPLinkEvent(info->ports[port].hDev);
                QX_LOG_INFO("end. device is open.");
                return true;
            }
            QX_LOG_ERROR("not exist camera.");
            return false;
        }
        QX_LOG_INFO("IFOpenDevice failed. t_hDev[0x%" PRIxPTR "] eRet:[%d],deviceID:[%s] is invaild.",
                    CXPPort::shown(handles.hDev), result, deviceName.c_str());
        return false;
    }
    if (const GenTL::GC_ERROR result = proxy().DevGetPort(handles.hDev, &handles.hDevPort)) {
        QX_LOG_ERROR("DevGetPort failed. eRet:[%d]", result);
        // Cleared so that closePort does not get whatever the failed call may have left there.
        handles.hDevPort = nullptr;
        CXPPort::closePort(handles);
        return false;
    }
    QX_LOG_INFO("open device success. register hDev to sim.  t_hDev[0x%" PRIxPTR "]", CXPPort::shown(handles.hDev));
    // A failed connection closes what it opened, so that the camera is not held open without an owner.
    if (!CXPPort::openStream(handles.hDev, handles)) {
        CXPPort::closePort(handles);
        return false;
    }
    registerCXPLinkEvent(handles.hDev);
    QX_LOG_INFO("port:[%d] t_hIF[0x%" PRIxPTR "] t_hDev[0x%" PRIxPTR "] t_hDevPort[0x%" PRIxPTR "] t_hDS[0x%" PRIxPTR
                "] t_evt[0x%" PRIxPTR "]",
                split->port, CXPPort::shown(hIF), CXPPort::shown(handles.hDev), CXPPort::shown(handles.hDevPort),
                CXPPort::shown(handles.hDS), CXPPort::shown(handles.evt));
    // Stored only once everything is open, so a failed attempt leaves the proxy's entry for the
    // port as it was.
    proxy().setPortHandles(hIF, split->port, handles);
    QX_LOG_INFO("add port:%d handle.", split->port);
    return true;
}

bool CXPCameraProtocol::disConnectDevice(const std::string& key)
{
    // Held to the end of the method, so that unregistering, closing and storing the handles are
    // one step for those who use the port. A caller must not hold the port's shared use here, as
    // the two would wait for each other.
    const CXPPortGuard::Closing closing = proxy().portGuard(key).close();
    const std::optional<CXPKey> split = splitCXPKey(key);
    void* hIF = split ? proxy().getHandle(key) : nullptr;
    const std::optional<SDevHandleInfo> info = hIF ? proxy().getDevHandleInfo(hIF) : std::nullopt;
    if (info) {
        // A local copy: other users of the proxy see a change only after setPortHandles.
        CXPPortHandles handles = info->ports[static_cast<size_t>(split->port)];
        QX_LOG_INFO("t_hIF[0x%" PRIxPTR "] t_hDev[0x%" PRIxPTR "] t_hDS[0x%" PRIxPTR "] t_evt[0x%" PRIxPTR "]",
                    CXPPort::shown(hIF), CXPPort::shown(handles.hDev), CXPPort::shown(handles.hDS),
                    CXPPort::shown(handles.evt));
        if (handles.hDev)
            unregisterCXPLinkEvent(handles.hDev);
        // A port that the card stack has open keeps its handles, as its stream reads the buffers behind them; the
        // card stack closes them, and the camera's next connection takes them as they are.
        if (proxy().getDevLostControl(key) && !proxy().cardHoldsPort(key)) {
            CXPPort::closePort(handles);
            proxy().setPortHandles(hIF, split->port, handles);
        }
    }
    QX_LOG_INFO("end. disconect interfaceIDAndPortStr:%s.", key.c_str());
    // A key without a port or without stored handles also ends in true, so disconnecting twice is
    // no error.
    return true;
}

void CXPCameraProtocol::dropLinkEvents(const std::string& key)
{
    // Shared use is enough, since the device stays open and only its events are removed.
    const auto use = usePort(key);
    const std::optional<CXPKey> split = splitCXPKey(key);
    void* hIF = split ? proxy().getHandle(key) : nullptr;
    const std::optional<SDevHandleInfo> info = hIF ? proxy().getDevHandleInfo(hIF) : std::nullopt;
    if (void* hDev = info ? info->ports[static_cast<size_t>(split->port)].hDev : nullptr)
        unregisterCXPLinkEvent(hDev);
}

// Each kind is registered on its own: a failure is logged, the other kinds still follow, and the
// connection goes on. A kind that never got a handle makes getEventData answer with an
// invalid-handle code.
void CXPCameraProtocol::registerCXPLinkEvent(void* hDev)
{
    const auto registerOne = [&](int32_t type, std::atomic<void*>& event, const char* name) {
        void* handle = nullptr;
        if (const GenTL::GC_ERROR result = proxy().GCRegisterEvent(hDev, type, &handle)) {
            QX_LOG_ERROR("register %s event failed. ret:[%d]", name, result);
            return;
        }
        // Atomic, as a thread in getEventData may load the handle while another thread connects or
        // disconnects.
        event = handle;
    };
    registerOne(CXPLinkEvent::Online, m_onlineEvent, "online");
    registerOne(CXPLinkEvent::Offline, m_offlineEvent, "offline");
    registerOne(CXPLinkEvent::LinkUp, m_linkEvent, "link success");
}

void CXPCameraProtocol::unregisterCXPLinkEvent(void* hDev)
{
    const auto unregisterOne = [&](int32_t type, std::atomic<void*>& event, const char* name) {
        if (const GenTL::GC_ERROR result = proxy().GCUnregisterEvent(hDev, type))
            QX_LOG_ERROR("unregister %s event failed. ret:[%d]", name, result);
        // Cleared even when the SDK refuses, so that later calls of getEventData fail at once. A
        // wait already under way has loaded its handle and does not see this change.
        event = nullptr;
    };
    unregisterOne(CXPLinkEvent::Online, m_onlineEvent, "online");
    unregisterOne(CXPLinkEvent::Offline, m_offlineEvent, "offline");
    unregisterOne(CXPLinkEvent::LinkUp, m_linkEvent, "link success");
}

int32_t CXPCameraProtocol::getEventData(CXPLinkRecord& record, int32_t eventId)
{
    // An unknown kind gives null and leaves here, so after the online and offline cases below only
    // link-up remains.
    void* event = eventId == CXPLinkEvent::Online    ? m_onlineEvent.load()
                  : eventId == CXPLinkEvent::Offline ? m_offlineEvent.load()
                  : eventId == CXPLinkEvent::LinkUp  ? m_linkEvent.load()
                                                     : nullptr;
    if (!event)
        return GenTL::GC_ERR_INVALID_HANDLE;
    // Large enough for the biggest of the three records, and zeroed, so bytes that the SDK does
    // not fill read as 0.
    uint8_t data[EventRecord::LinkSize] = {};
    size_t size = eventId == CXPLinkEvent::Online    ? EventRecord::OnlineSize
                  : eventId == CXPLinkEvent::Offline ? EventRecord::OfflineSize
                                                     : EventRecord::LinkSize;
    if (const GenTL::GC_ERROR result = proxy().EventGetData(event, data, &size, EventTimeoutMs))
        return result;
    const uint64_t timeStamp = u64At(data, EventRecord::TimeStamp);
    const uint64_t handle = u64At(data, EventRecord::Handle);
    if (eventId == CXPLinkEvent::Online) {
        // A record that arrives with the flag at 0 is reported as an error, so a result of 0 for
        // this kind means that the camera is online.
        if (data[EventRecord::OnlineFlag] == 0) {
            QX_LOG_INFO("online_data.is_online:%d", data[EventRecord::OnlineFlag]);
            return GenTL::GC_ERR_ERROR;
        }
        QX_LOG_INFO("online event time:%llu handle:0x%llx", static_cast<unsigned long long>(timeStamp),
                    static_cast<unsigned long long>(handle));
        return 0;
    }
    if (eventId == CXPLinkEvent::Offline) {
        QX_LOG_INFO("offline event time:%llu handle:0x%llx", static_cast<unsigned long long>(timeStamp),
                    static_cast<unsigned long long>(handle));
        return 0;
    }
    const char* speed = reinterpret_cast<const char*>(data + EventRecord::LinkSpeed);
    record.eventId = LinkEventId;
    record.timeStamp = timeStamp;
    // The text may fill its field without a terminating zero, so the search stops after 121 - 21 =
    // 100 bytes, the end of the buffer.
    record.speed.assign(speed, strnlen(speed, sizeof data - EventRecord::LinkSpeed));
    QX_LOG_INFO("link event time:%llu handle:0x%llx id:0x%x speed:%s", static_cast<unsigned long long>(timeStamp),
                static_cast<unsigned long long>(handle), record.eventId, record.speed.c_str());
    return 0;
}

// The caller must already hold usePort and keep it until its SDK call returns; otherwise the port
// could close between the lookup and the call. The result may also be null when the port has no
// device open.
void* CXPCameraProtocol::remotePort(const std::string& key)
{
    void* hIF = nullptr;
    const std::optional<CXPPortHandles> handles = CXPPort::handlesOf(key, &hIF);
    if (!hIF) {
        QX_LOG_ERROR("if handle is null.");
        return nullptr;
    }
    if (!handles) {
        QX_LOG_ERROR("devHandleInfo is null.");
        return nullptr;
    }
    return handles->hDevPort;
}

bool CXPCameraProtocol::readReg(const std::string& key, uint64_t address, void* buffer, uint32_t length)
{
    QX_LOG_TRACE("read cam interfaceIDAndPortStr:%s, add:0x%" PRIx64 ", bufferSize:%u", key.c_str(), address, length);
    // Taken before the lookup, so that the handle found is still open when the SDK reads through
    // it.
    const auto use = usePort(key);
    void* port = remotePort(key);
    if (!port)
        return false;
    size_t size = length;
    if (const GenTL::GC_ERROR result = proxy().GCReadPort(port, address, buffer, &size)) {
        QX_LOG_ERROR("GCReadPort add:0x%" PRIx64 ", bufferSize:%u failed. ret:%d", address, length, result);
        return false;
    }
    return true;
}

bool CXPCameraProtocol::writeReg(const std::string& key, uint64_t address, const void* buffer, uint32_t length)
{
    QX_LOG_TRACE("write cam interfaceIDAndPortStr:%s ,add:0x%" PRIx64 " ,bufferSize:%u", key.c_str(), address, length);
    const auto use = usePort(key);
    void* port = remotePort(key);
    if (!port)
        return false;
    size_t size = length;
    if (const GenTL::GC_ERROR result = proxy().GCWritePort(port, address, buffer, &size)) {
        QX_LOG_ERROR("GCWritePort add:0x%" PRIx64 ", bufferSize:%u failed. ret:%d", address, length, result);
        return false;
    }
    return true;
}

// Reads by feature name instead of address, under the same port rule as readReg. The heartbeat can
// use it to see whether the camera still answers.
bool CXPCameraProtocol::getCameraIntegerParamValue(const std::string& key, const std::string& name, int64_t& value)
{
    const auto use = usePort(key);
    void* port = remotePort(key);
    if (!port)
        return false;
    if (const GenTL::GC_ERROR result = proxy().qw_genapi_get_integer(port, name.c_str(), &value)) {
        QX_LOG_ERROR("m_qw_genapi_get_integer failed.handle:0x%" PRIxPTR " feature:%s ret:%d", CXPPort::shown(port),
                     name.c_str(), result);
        return false;
    }
    return true;
}

} // namespace Korva::KRGenTL
