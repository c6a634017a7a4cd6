/*
 * Passes the control requests and answers of one open camera to the driver, each as a buffer of
 * length, timeout in milliseconds and data pointer.
 */
#include "transport/usb3/DriverControlLink.h"

#include "qxsdk/driver/u3v_.h"

namespace Korva::KRGenTL {

bool CDriverControlLink::send(Bytes request, std::chrono::milliseconds timeout)
{
    // The driver only reads the data.
    U3VControlBuffer buffer{static_cast<uint32_t>(request.size()), static_cast<uint32_t>(timeout.count()),
                            const_cast<uint8_t*>(request.data())};
    return U3V_controlSendData(m_handle, &buffer) == 0;
}

std::optional<size_t> CDriverControlLink::receive(MutableBytes answer, std::chrono::milliseconds timeout)
{
    U3VControlBuffer buffer{static_cast<uint32_t>(answer.size()), static_cast<uint32_t>(timeout.count()),
                            answer.data()};
    if (U3V_controlRecvData(m_handle, &buffer) != 0)
        return std::nullopt;
    // On entry the length is the room in `answer`; after the call it is taken as the bytes
    // received.
    return buffer.length;
}

} // namespace Korva::KRGenTL
