/*
 * Plugs the USB3 Vision classes into the transport layer by registering their factories under one
 * class id; starting the system only logs the driver's versions and cannot fail.
 */
#include "transport/usb3/U3vSystem.h"

#include "log/Log.h"
#include "qxsdk/driver/u3v_.h"
#include "transport/common/Factories.h"
#include "transport/usb3/U3vDevice.h"
#include "transport/usb3/U3vInterface.h"
#include "transport/usb3/U3vStream.h"

namespace Korva::KRGenTL {

bool CU3VSystem::initSystem()
{
    const char* driverVersion = U3V_getDriverVersion();
    // A null driver version becomes an empty text, because %s needs a valid pointer.
    QX_LOG_INFO("u3v driver initializes, u3v user:[%s], u3v kernel:[%s]", U3V_getVersion(),
                driverVersion != nullptr ? driverVersion : "");
    return true;
}

void registerU3VFactories()
{
    registerFactories<TSystemFactory<CU3VSystem>, TInterfaceFactory<CU3VInterface>, TDeviceFactory<CU3VDevice>,
                      TStreamFactory<CU3VStream>, TFrameBufferFactory<CU3VFrameBuffer>>("USB3Vision");
}

} // namespace Korva::KRGenTL
