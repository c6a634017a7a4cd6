/*
 * Answers which camera sits on one CameraLink port. Discovery takes the port from the interface's
 * own record, asks the connected devices first and otherwise probes the port with the templates in
 * turn, then stores the outcome as the device list. getDeviceList() copies what the last completed
 * discovery stored, so discovery has to run before it. One mutex guards the record and the list;
 * it is held for a copy or a swap and not while the port is probed.
 */
#include "transport/cameralink/CLInterface.h"

#include "log/Log.h"
#include "transport/cameralink/CLDevice.h"
#include "transport/cameralink/CLProtocolAdapter.h"

namespace Korva::KRGenTL {

namespace {

constexpr char PortIdKey[] = "Port ID";
constexpr char BoardTypeKey[] = "board type";

std::string nameOf(const CTLInfo& info)
{
    std::string name = "CameraLink ";
    if (const std::string* board = info.find(BoardTypeKey))
        name += " " + *board;
    return name;
}

/// The first template whose probe finds a camera, and the camera's record.
std::optional<CTLInfo> probe(const std::string& port, const CLProtocol::GenICam_StringVector& templates)
{
    for (const std::string& deviceIdTemplate : templates) {
        CTLInfo record;
        // The adapter goes at the end of each pass and on return, so discovery itself leaves no
        // camera connected.
        CCLProtocolAdapter adapter;
        if (!adapter.discoveryDevice(record, port, deviceIdTemplate))
            continue;
        QX_LOG_INFO("found camera at CLPort:[%s] with deviceIDTemplate:[%s]", port.c_str(), deviceIdTemplate.c_str());
        record.addMeta(PortIdKey, port);
        record.addMeta("Device DLL Name", deviceIdTemplate);
        return record;
    }
    return std::nullopt;
}

} // namespace

CCLInterface::CCLInterface(const CTLInfo& info) : TComponent("CLVisionInterface"), m_name(nameOf(info)), m_info(info) {}

CTLInfo CCLInterface::key() const
{
    const std::lock_guard lock(m_mutex);
    return m_info;
}

bool CCLInterface::setInformation(const CTLInfo& info)
{
    const std::lock_guard lock(m_mutex);
    m_info = info;
    return true;
}

std::string CCLInterface::getName()
{
    const std::lock_guard lock(m_mutex);
    const std::string* board = m_info.find(BoardTypeKey);
    return board != nullptr ? *board : m_name;
}

void CCLInterface::getDeviceList(std::vector<CTLInfo>& devices)
{
    const std::lock_guard lock(m_mutex);
    devices = m_deviceList;
}

bool CCLInterface::discoveryDeviceList()
{
    // A copy, because setInformation() may replace the record while the probe runs, and `found`
    // points into it.
    const CTLInfo info = key();
    const std::string* found = info.find(PortIdKey);
    const std::string port = found != nullptr ? *found : std::string();
    try {
        CLProtocol::CCLPort::SetDefaultLogLevel(DUzEre::priorityInfo);
        CLProtocol::GenICam_StringVector templates;
        CLProtocol::CCLPort::GetDeviceIDTemplates(templates);
        // Success without a search: the list of an earlier discovery stays as it was.
        if (templates.empty()) {
            QX_LOG_INFO("no DeviceIDTemplates exist.");
            return true;
        }
        std::vector<CTLInfo> devices;
        if (std::optional<CTLInfo> connected = ConnectedCLDevices::find(port)) {
            QX_LOG_INFO("discoveryDevice, port[%s] is already connected.", port.c_str());
            devices.push_back(std::move(*connected));
        } else if (std::optional<CTLInfo> camera = probe(port, templates)) {
            devices.push_back(std::move(*camera));
        } else {
            QX_LOG_INFO("no cameraLink camera found at CLPort:[%s].", port.c_str());
        }
        // The new list is built aside and moved in under the lock, so a reader gets the old list
        // or the new one, not a part.
        const std::lock_guard lock(m_mutex);
        m_deviceList = std::move(devices);
        return true;
    } catch (const GenApi::GenericException& e) {
        QX_LOG_ERROR("discoveryDeviceList ERROR : [%s]", e.GetDescription());
        return false;
    }
}

} // namespace Korva::KRGenTL
