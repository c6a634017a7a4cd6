/*
 * Ties the stack for cameras behind a capture card to the rest of the transport layer. The system
 * class adds nothing to CStackSystem but its name, and registration hands the five classes of the
 * stack to registerFactories under one class id.
 */
#include "transport/gigecard/camera/CardCamSystem.h"

#include "qxsdk/driver/pcie_gige.h"
#include "transport/common/Factories.h"
#include "transport/common/StackSystem.h"
#include "transport/common/driver/ClientDevicePaths.h"
#include "transport/gigecard/camera/CardCamDevice.h"
#include "transport/gigecard/camera/CardCamFrameBuffer.h"
#include "transport/gigecard/camera/CardCamInterface.h"
#include "transport/gigecard/camera/CardCamStream.h"
#include "transport/gigecard/card/CardTools.h"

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
    // The driver's count, id and success code go in as arguments, with the same tools singleton
    // that allots card addresses in the board protocol.
    return listCardPaths(PCIE_GIGE_getNumDevices, PCIE_GIGE_getDeviceID, PCIE_GIGE_OK,
                         GigECaptureCardTools::getInstance());
}

} // namespace Korva::KRGenTL
