#include "transport/clcard/ClCardStack.h"

#include "foundation/utils/NeverDestroyed.h"
#include "log/Log.h"
#include "qxsdk/driver/pcie_cl.h"
#include "transport/clcard/ClCardDevice.h"
#include "transport/clcard/ClCardProtocol.h"
#include "transport/clcard/ClCardStream.h"
#include "transport/common/Factories.h"
#include "transport/common/PathTurns.h"
#include "transport/common/StackSystem.h"
#include "transport/common/driver/ClientDevicePaths.h"

namespace Korva::KRGenTL {
namespace {

class CLCaptureCardSystem final : public CStackSystem {
public:
    CLCaptureCardSystem() : CStackSystem("CLCaptureCardVisionSystem") {}

    /// Logs the versions of the driver's client and of the driver.
    bool initSystem() override
    {
        const char* driver = PCIE_CL_getDriverVersion();
        QX_LOG_INFO("cl driver initializes, cl user:[%s], cl kernel:[%s]", PCIE_CL_getVersion(),
                    driver ? driver : "(null)");
        return true;
    }
};

} // namespace

CLCaptureCardTools& CLCaptureCardTools::getInstance()
{
    static NeverDestroyed<CLCaptureCardTools> tools;
    return *tools;
}

bool CLCaptureCardInterface::discoveryDeviceList()
{
    const CTLInfo info = key();
    const std::string devicePath = info.value("Device ID");
    QX_LOG_INFO("begin. Discovery deviceID = [%s].", devicePath.c_str());
    const std::string* pcie = info.find("PcieInfo");
    // A port's connection waits for the probe, which may set the board's TM, and the probe for a connection.
    const std::unique_lock turn = takeTurnAt(devicePath);
    if (CLCaptureCardTools::getInstance().holdsPortOf(devicePath)) {
        const size_t listed = listDevicesRead();
        QX_LOG_INFO("devInfois already connected. dev ID[%s] m_devInfoList[%zu].", devicePath.c_str(), listed);
        return true;
    }
    std::vector<CTLInfo> ports;
    std::vector<CTLInfo> found;
    CLCaptureCardProtocol protocol;
    const bool read = protocol.discoveryDevice(found, devicePath);
    if (read) {
        for (CTLInfo& port : found) {
            if (port.value("Device ID") != devicePath)
                continue;
            QX_LOG_TRACE("insert m_devInfoList.Get BoradComInfo[%s].", devicePath.c_str());
            port.addMeta("PcieInfo", pcie ? *pcie : std::string());
            ports.push_back(std::move(port));
        }
    }
    QX_LOG_INFO("end. Discovery interface info over. devInfoList size = [%zu].", found.size());
    setDevices(std::move(ports), read);
    return true;
}

std::vector<std::string> listCLCardPaths()
{
    return listCardPaths(PCIE_CL_getNumDevices, PCIE_CL_getDeviceID, PCIE_CL_OK, CLCaptureCardTools::getInstance());
}

void registerCLCaptureCardFactories()
{
    registerFactories<TSystemFactory<CLCaptureCardSystem>, TInterfaceFactory<CLCaptureCardInterface>,
                      TDeviceFactory<CLCaptureCardDevice>, TStreamFactory<CLCaptureCardStream>,
                      TFrameBufferFactory<CLCaptureCardFrameBuffer>>("CLCaptureCardVision");
}

} // namespace Korva::KRGenTL
