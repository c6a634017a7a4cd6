#include "transport/gigecard/camera/CardCamSystem.h"

#include "qxsdk/driver/pcie_gige.h"
#include "transport/common/Factories.h"
#include "transport/common/StackSystem.h"
#include "transport/gigecard/camera/CardCamDevice.h"
#include "transport/gigecard/camera/CardCamFrameBuffer.h"
#include "transport/gigecard/camera/CardCamInterface.h"
#include "transport/gigecard/camera/CardCamStream.h"

namespace Korva::KRGenTL {

class CGigECardCamSystem final : public CStackSystem {
public:
    CGigECardCamSystem() : CStackSystem("GigECardCamVisionSystem") {}
};

void registerGigECardCamFactories()
{
    registerFactories<TSystemFactory<CGigECardCamSystem>, TInterfaceFactory<CGigECardCamInterface>,
                      TDeviceFactory<CGigECardCamDevice>, TStreamFactory<CGigECardCamStream>,
                      TFrameBufferFactory<CGigECardCamFrameBuffer>>("GigECardCamVision");
}

std::vector<std::string> listGigECardPaths()
{
    std::vector<std::string> paths;
    uint32_t count = 0;
    if (PCIE_GIGE_getNumDevices(&count) != PCIE_GIGE_OK)
        return paths;
    for (uint32_t index = 0; index < count; ++index) {
        uint32_t size = 0;
        PCIE_GIGE_getDeviceID(index, nullptr, &size);
        std::string path(size, '\0');
        if (PCIE_GIGE_getDeviceID(index, path.data(), &size) == PCIE_GIGE_OK) {
            path.resize(size - 1);
            paths.push_back(std::move(path));
        }
    }
    return paths;
}

} // namespace Korva::KRGenTL
