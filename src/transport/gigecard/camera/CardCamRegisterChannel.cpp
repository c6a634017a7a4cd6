/*
 * Words the failures of register and memory access for a card camera. Each method turns the GVCP
 * status into the library's error code and reports it at the call site it is given, so the log
 * points to the caller and not to this code.
 */
#include "transport/gigecard/camera/CardCamRegisterChannel.h"

#include "transport/common/Failure.h"

namespace Korva::KRGenTL {

// A register that could not be read is told with the value that it was not given.

void CCardCamRegisterChannel::reportGetFailure(uint32_t address, Gvcp::Status status, DUzEre::CallSite site)
{
    QX_FAIL_AT(site, errorCode(status), "getRegister(address=0x%x value=%u) failed.", address, 0u);
}

void CCardCamRegisterChannel::reportGetMultiFailure(std::span<const uint32_t> addresses, Gvcp::Status status,
                                                    DUzEre::CallSite site)
{
    // The status does not say which address failed, so the first one stands for the whole request
    // with index 0; an empty list is told as address 0.
    QX_FAIL_AT(site, errorCode(status), "getRegisterMulti(index=%u addr=0x%x) failed.", 0u,
               addresses.empty() ? 0u : addresses.front());
}

void CCardCamRegisterChannel::reportSetFailure(uint32_t address, uint32_t value, Gvcp::Status status,
                                               DUzEre::CallSite site)
{
    QX_FAIL_AT(site, errorCode(status), "setRegister(address=0x%x value=%u) failed.", address, value);
}

void CCardCamRegisterChannel::reportSetMultiFailure(size_t index, const Gvcp::RegisterWrite& failed,
                                                    Gvcp::Status status, DUzEre::CallSite site)
{
    // Here the failing entry is known, so its own index, address and value are told.
    QX_FAIL_AT(site, errorCode(status), "setRegisterMulti(index=%u address=0x%x value=%u) failed.",
               static_cast<unsigned>(index), failed.address, failed.value);
}

void CCardCamRegisterChannel::reportMemoryFailure(const char* operation, uint64_t address, Gvcp::Status status,
                                                  DUzEre::CallSite site)
{
    // The caller names the operation, which lets one text serve different memory accesses; the
    // address is printed in full 64 bits.
    QX_FAIL_AT(site, errorCode(status), "%s(0x%" PRIx64 ") failed.", operation, address);
}

} // namespace Korva::KRGenTL
