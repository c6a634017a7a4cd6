/*
 * Lists the ports of a card and the camera at a position, each search done by a protocol object
 * and its result stored with setDevices(). Both discoveries first ask the map of connected devices
 * for the interface's "Device ID" and leave the list alone when it is connected. They return true
 * in every case; whether the search could read anything goes to setDevices() instead.
 */
#include "transport/coaxpress/CXPInterfaces.h"

#include "log/Log.h"
#include "transport/coaxpress/CXPCameraProtocol.h"
#include "transport/coaxpress/CXPCardProtocol.h"
#include "transport/coaxpress/CXPConnected.h"

namespace Korva::KRGenTL {

CXPCaptureCardInterface::CXPCaptureCardInterface(const CTLInfo& info)
    : CInterfaceBase("CXPCaptureCardVisionInterface", info, "Device ID")
{}

bool CXPCaptureCardInterface::discoveryDeviceList()
{
    const std::string id = key().value("Device ID");
    QX_LOG_INFO("begin. Discovery deviceID = [%s].", id.c_str());
    if (connectedCXPDeviceMap().isInterfaceConnected(id)) {
        const size_t listed = listDevicesRead();
        QX_LOG_INFO("devInfois already connected. dev ID[%s] m_devInfoList[%zu].", id.c_str(), listed);
        return true;
    }
    std::vector<CTLInfo> ports;
    CXPCaptureCardProtocol().discoveryDevice(ports, id);
    QX_LOG_INFO("end. Discovery interface info over. devInfoList size = [%zu].", ports.size());
    // The ports are listed once their count was read, whether the card's interface then closed or not.
    const bool read = !ports.empty();
    // The move empties the vector, so its state had to be taken beforehand.
    setDevices(std::move(ports), read);
    return true;
}

CXPCameraInterface::CXPCameraInterface(const CTLInfo& info)
    : CInterfaceBase("CXPCameraVisionInterface", info, "Device ID"), m_name(info.value("Device ID"))
{}

std::string CXPCameraInterface::getName()
{
    const std::lock_guard lock(m_nameMutex);
    return m_name;
}

bool CXPCameraInterface::discoveryDeviceList()
{
    const std::string id = key().value("Device ID");
    QX_LOG_INFO("begin. Discovery interfaceID And Port Str[%s].", id.c_str());
    if (connectedCXPCameraMap().isInterfaceConnected(id)) {
        const size_t listed = listDevicesRead();
        QX_LOG_INFO("devInfois already connected. dev ID[%s] m_devInfoList[%zu].", id.c_str(), listed);
        return true;
    }
    if (const std::optional<std::string> cameraKey = CXPCameraProtocol::keyOfPosition(id)) {
        // The lock covers just the assignment, so getName() does not wait for the search below. A
        // position without a key keeps the name it had.
        const std::lock_guard lock(m_nameMutex);
        m_name = *cameraKey;
    }
    std::vector<CTLInfo> cameras;
    // The protocol's answer is passed on as it is, so an empty list can still count as read here,
    // unlike a card's.
    const bool read = CXPCameraProtocol().discoveryDevice(cameras, id);
    QX_LOG_INFO("end. Discovery interface info over. devInfoList size = [%zu].", cameras.size());
    setDevices(std::move(cameras), read);
    return true;
}

} // namespace Korva::KRGenTL
