/*
 * Keeps a PCIe interface's information record and its list of discovered devices, both behind one
 * mutex, and registers the stack's factories. Discovery fills the list and getDeviceList copies it
 * out, so a caller sees no devices until discovery has run.
 */
#include "transport/pcie/PCIeSystem.h"

#include "transport/common/Factories.h"
#include "transport/pcie/PCIeDevice.h"
#include "transport/pcie/PCIeFrameBuffer.h"
#include "transport/pcie/PCIeProtocolAdapter.h"
#include "transport/pcie/PCIeStream.h"

namespace Korva::KRGenTL {

CTLInfo CPCIeInterface::key() const
{
    const std::lock_guard lock(m_mutex);
    return m_info;
}

bool CPCIeInterface::setInformation(const CTLInfo& info)
{
    const std::lock_guard lock(m_mutex);
    m_info = info;
    return true;
}

void CPCIeInterface::getDeviceList(std::vector<CTLInfo>& devices)
{
    const std::lock_guard lock(m_mutex);
    devices = m_deviceList;
}

bool CPCIeInterface::discoveryDeviceList()
{
    // Gathered before the lock is taken, so readers of the old list do not wait for the driver.
    std::vector<CTLInfo> found;
    if (!CPCIeProtocolAdapter::discoveryDevice(found))
        found.clear();
    const std::lock_guard lock(m_mutex);
    m_deviceList = std::move(found);
    return true;
}

void registerPCIeFactories()
{
    registerFactories<TSystemFactory<CPCIeSystem>, TInterfaceFactory<CPCIeInterface>, TDeviceFactory<PCIeDevice>,
                      TStreamFactory<CPCIeStream>, TFrameBufferFactory<CPCIeFrameBuffer>>("PCIeVision");
}

} // namespace Korva::KRGenTL
