/*
 * Connects the GigE Vision classes to the factory registry and reports the driver versions at
 * system start.
 */
#include "transport/gige/GigeSystem.h"

#include "qxsdk/driver/gige_filter.h"
#include "transport/common/Factories.h"
#include "transport/gige/GigeDevice.h"
#include "transport/gige/GigeFrameBuffer.h"
#include "transport/gige/GigeInterface.h"
#include "transport/gige/GigeStream.h"

namespace Korva::KRGenTL {

bool CGigeSystem::initSystem()
{
    // The result may be null, which must not reach the %s of the log, so an empty text stands in.
    // Initialization succeeds either way.
    const char* driverVersion = getDriverVersion(nullptr);
    QX_LOG_INFO("gige driver initializes, gige user:[%s], gige kernel:[%s]", ::getVersion(),
                driverVersion != nullptr ? driverVersion : "");
    return true;
}

void registerGigeFactories()
{
    registerFactories<TSystemFactory<CGigeSystem>, TInterfaceFactory<CGigeInterface>, TDeviceFactory<CGigeDevice>,
                      TStreamFactory<CGigeStream>, TFrameBufferFactory<CGigeFrameBuffer>>("GigeVision");
}

} // namespace Korva::KRGenTL
