/*
 * Hands the factories of the CameraLink classes to the shared registration in one call, which must
 * come before objects of this stack are created by class id.
 */
#include "transport/cameralink/CLSystem.h"

#include "transport/cameralink/CLDevice.h"
#include "transport/cameralink/CLFrameBuffer.h"
#include "transport/cameralink/CLInterface.h"
#include "transport/cameralink/CLStream.h"
#include "transport/common/Factories.h"

namespace Korva::KRGenTL {

void registerCLFactories()
{
    registerFactories<TSystemFactory<CCLSystem>, TInterfaceFactory<CCLInterface>, TDeviceFactory<CCLDevice>,
                      TStreamFactory<CCLStream>, TFrameBufferFactory<CCLFrameBuffer>>("CLVision");
}

} // namespace Korva::KRGenTL
