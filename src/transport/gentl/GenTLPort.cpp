/*
 * Carries reads and writes to the producer's port behind a handle, and turns an error code or an
 * incomplete transfer into an exception.
 */
#include "transport/gentl/GenTLPort.h"

#include "genapi/Exception.h"
#include "transport/gentl/GenTLProxy.h"

#include <cinttypes>
#include <cstdio>

namespace Korva::KRGenTL {
namespace {

[[noreturn]] void fail(GenTL::GC_ERROR result, const char* what, int64_t length, const char* direction, int64_t address)
{
    // A removed device gets its own message; other failures name the length and the address in
    // hexadecimal.
    if (result == GenTL::GC_ERR_NOT_AVAILABLE)
        throw GenApi::RuntimeException("Device has been removed.");
    char text[128];
    std::snprintf(text, sizeof text, "%s%" PRId64 "bytes %s address %" PRIx64, what, length, direction, address);
    throw GenApi::RuntimeException(text);
}

} // namespace

void CGenTLCTIPort::Read(void* buffer, int64_t address, int64_t length)
{
    // Goes in as the length wanted and comes back as the length moved. If 8 bytes are asked for
    // and 4 arrive, the read throws even though the call reported success.
    size_t size = static_cast<size_t>(length);
    const GenTL::GC_ERROR result =
        GenTLProxy::getInstance().GCReadPort(m_handle, static_cast<uint64_t>(address), buffer, &size);
    if (result != GenTL::GC_ERR_SUCCESS || size != static_cast<size_t>(length))
        fail(result, "Unable to read", length, "from", address);
}

void CGenTLCTIPort::Write(const void* buffer, int64_t address, int64_t length)
{
    size_t size = static_cast<size_t>(length);
    const GenTL::GC_ERROR result =
        GenTLProxy::getInstance().GCWritePort(m_handle, static_cast<uint64_t>(address), buffer, &size);
    // A short write throws too, when part of the data may already have reached the device.
    if (result != GenTL::GC_ERR_SUCCESS || size != static_cast<size_t>(length))
        fail(result, "Unable to write ", length, "to", address);
}

} // namespace Korva::KRGenTL
