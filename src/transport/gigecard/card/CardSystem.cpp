#include "transport/gigecard/card/CardSystem.h"

#include "log/Log.h"
#include "qxsdk/driver/pcie_gige.h"
#include "transport/common/Factories.h"
#include "transport/common/StackSystem.h"
#include "transport/gigecard/card/BoardProtocol.h"
#include "transport/gigecard/card/CardDevice.h"
#include "transport/gigecard/card/CardTools.h"

namespace Korva::KRGenTL {

class GigECaptureCardSystem final : public CStackSystem {
public:
    GigECaptureCardSystem() : CStackSystem("GigECaptureCardVisionSystem") {}

    /// Logs the versions of the driver's client and of the driver.
    bool initSystem() override;
};

bool CGigECaptureCardInterface::discoveryDeviceList()
{
    const CTLInfo info = key();
    const std::string devicePath = info.value("Device ID");
    QX_LOG_INFO("begin. Discovery deviceID = [%s].", devicePath.c_str());
    if (GigECaptureCardTools::getInstance().holdsPortOf(devicePath)) {
        const size_t listed = listDevicesRead();
        QX_LOG_INFO("devInfois already connected. dev ID[%s] m_devInfoList[%zu].", devicePath.c_str(), listed);
        return true;
    }
    const std::string* pcie = info.find("PcieInfo");
    std::vector<CTLInfo> found;
    std::vector<CTLInfo> ports;
    GigECaptureCardProtocol protocol;
    const bool read = protocol.discoveryDevice(found, devicePath);
    if (read) {
        for (CTLInfo& port : found) {
            if (port.value("Device ID") != devicePath)
                continue;
            port.addMeta("PcieInfo", pcie ? *pcie : std::string());
            ports.push_back(std::move(port));
        }
    }
    QX_LOG_INFO("end. Discovery interface info over. devInfoList size = [%zu].", found.size());
    setDevices(std::move(ports), read);
    return true;
}

bool GigECaptureCardSystem::initSystem()
{
    const char* driver = PCIE_GIGE_getDriverVersion();
    QX_LOG_INFO("gige capture card driver initializes, gige user:[%s], gige kernel:[%s]", PCIE_GIGE_getVersion(),
                driver ? driver : "");
    return true;
}

void registerGigECaptureCardFactories()
{
    registerFactories<TSystemFactory<GigECaptureCardSystem>, TInterfaceFactory<CGigECaptureCardInterface>,
                      TDeviceFactory<GigECaptureCardDevice>>("GigECaptureCardVision");
}

} // namespace Korva::KRGenTL
