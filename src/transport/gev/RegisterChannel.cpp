/*
 * Passes register and memory requests to m_protocol and turns a failed status into a log line and
 * a last error. A request runs through up to three steps: a check of this host's standing, the
 * exchange itself, and on failure a report function that is given the request's own call site.
 * Writes to registers and memory are refused under Monitor access before anything is sent, while
 * the single register read depends on the connection flag. Both standings are only read here, so
 * whoever connects must set them first.
 */
#include "transport/gev/RegisterChannel.h"

#include "transport/common/Failure.h"
#include "transport/gev/Bootstrap.h"

namespace Korva::KRGenTL {
namespace {

// The last error and the wording that belong to one status. The text is looked up from the code,
// so `code` must stay declared before `text`: members are initialised in the order of their
// declaration.
struct Error {
    explicit Error(Gvcp::Status status) : code(Gvcp::errorFromStatus(status)), text(Gvcp::errorText(code)) {}

    int code;
    const char* text;
};

bool isReadableWithoutConnection(uint32_t address)
{
    // The list is exact, so any other address needs a connection, including the port and
    // destination of stream channels other than 0.
    return address == Bootstrap::ControlChannelPrivilege || address == Bootstrap::HeartbeatTimeout ||
           address == Bootstrap::streamChannelPort(0) || address == Bootstrap::streamChannelDestination(0);
}

} // namespace

uint32_t swapWireOrder(uint32_t value)
{
    // Takes the value's own bytes in memory as a big-endian number. On a little-endian host
    // 0x12345678 becomes 0x78563412, and a second call restores it, which is why one function
    // serves both directions.
    return ByteReader(&value, sizeof value).be32();
}

bool CRegisterChannel::setRegister(uint32_t address, uint32_t value, bool acknowledge)
{
    if (isMonitor())
        return false;
    const Gvcp::RegisterWrite write[] = {{address, value}};
    const auto result = acknowledge ? m_protocol.writeReg(write) : m_protocol.writeRegWithoutResp(write);
    if (result)
        return true;

    // A refusal on the privilege register means that the device did not grant control, so it gets
    // an error of its own. The same status on another register takes the general report below.
    if (result.status == Gvcp::Status::accessDenied && address == Bootstrap::ControlChannelPrivilege) {
        return QX_FAIL(TLError::DeviceInUse,
                       "connect fail, fail to open control channel. the device may be already in use");
    }
    reportSetFailure(address, value, result.status, DUzEre::CallSite());
    return false;
}

bool CRegisterChannel::setRegisterMulti(std::span<const Gvcp::RegisterWrite> writes, bool acknowledge,
                                        uint16_t* failedIndex)
{
    if (isMonitor())
        return false;
    const auto result = acknowledge ? m_protocol.writeReg(writes) : m_protocol.writeRegWithoutResp(writes);
    if (result)
        return true;

    // Written only here: after success, or a refusal under Monitor access, the caller's variable
    // keeps its old value.
    if (failedIndex)
        *failedIndex = static_cast<uint16_t>(result.completed);
    // The count of completed writes is also the index of the one that failed: with 2 completed,
    // writes[2] is reported. This relies on a failed result having completed fewer writes than
    // were given.
    reportSetMultiFailure(result.completed, writes[result.completed], result.status, DUzEre::CallSite());
    return false;
}

std::optional<uint32_t> CRegisterChannel::getRegister(uint32_t address, bool acknowledge, const std::stop_token& stop)
{
    // Checked before the exchange, so a lost device costs no wait for an answer.
    if (!isConnected() && !isReadableWithoutConnection(address)) {
        QX_FAIL(TLError::LostControl, "get register(0x%x) fail, device lost control", address);
        return std::nullopt;
    }
    uint32_t value = 0;
    const auto result = m_protocol.readReg({&address, 1}, {&value, 1}, acknowledge, stop);
    if (result)
        return value;

    // A read that the caller has cancelled ends without a log line or a new last error. The caller
    // still gets nullopt and must look at its stop token to tell the two cases apart.
    if (!stop.stop_requested())
        reportGetFailure(address, result.status, DUzEre::CallSite());
    return std::nullopt;
}

bool CRegisterChannel::getRegisterMulti(std::span<const uint32_t> addresses, std::span<uint32_t> values,
                                        bool acknowledge)
{
    const auto result = m_protocol.readReg(addresses, values, acknowledge);
    if (result)
        return true;
    reportGetMultiFailure(addresses, result.status, DUzEre::CallSite());
    return false;
}

size_t CRegisterChannel::readMemory(uint32_t address, MutableBytes data, size_t pieceSize)
{
    const auto result = m_protocol.readMemory(address, data, pieceSize);
    // The address reported is where the failed piece begins, not where the request did: a read
    // from 0x1000 that fails after 0x400 bytes reports 0x1400.
    if (!result)
        reportMemoryFailure("readMemory", address + result.completed, result.status, DUzEre::CallSite());
    return result.completed;
}

size_t CRegisterChannel::writeMemory(uint32_t address, Bytes data, size_t pieceSize)
{
    // The result is the same as when the very first piece fails, but without a log line.
    if (isMonitor())
        return 0;
    const auto result = m_protocol.writeMemory(address, data, pieceSize);
    if (!result)
        reportMemoryFailure("writeMemory", address + result.completed, result.status, DUzEre::CallSite());
    return result.completed;
}

DescriptionDownload CRegisterChannel::downloadDescription()
{
    // The qualification is needed, since the member function of the same name hides the one in the
    // namespace.
    DescriptionDownload download = KRGenTL::downloadDescription(m_protocol);
    if (download.status != Gvcp::Status::success)
        reportMemoryFailure("readMemory", download.failedAddress, download.status, DUzEre::CallSite());

    using enum DescriptionDownload::Failure;
    // Comes after the memory report, so when both apply the last error left behind is the one
    // chosen here.
    switch (download.failure) {
    case none: break;
    case urlUnreadable: QX_FAIL(TLError::DescriptionUrl, "read device XML firstURL fail."); break;
    case urlUnknown: QX_FAIL(TLError::DescriptionUrl, "unknown URL found:[%s]", download.url.c_str()); break;
    case outOfMemory: QX_FAIL(TLError::Memory, "Error allocating memory"); break;
    case contentUnreadable: QX_FAIL(TLError::Memory, "read XML content Falied."); break;
    }
    // Returned after a failure too, so the caller has to look at `failure` before using the
    // content.
    return download;
}

void CRegisterChannel::reportGetFailure(uint32_t address, Gvcp::Status status, DUzEre::CallSite site)
{
    const Error error(status);
    QX_FAIL_AT(site, error.code, "get register(0x%x) fail, [%s]", address, error.text);
}

void CRegisterChannel::reportGetMultiFailure(std::span<const uint32_t> addresses, Gvcp::Status status,
                                             DUzEre::CallSite site)
{
    const Error error(status);
    // The pointer printed is that of the caller's address list in this process, not a register
    // address.
    QX_FAIL_AT(site, error.code, "getRegisterMulti(%p) fail, [%s]", static_cast<const void*>(addresses.data()),
               error.text);
}

void CRegisterChannel::reportSetFailure(uint32_t address, uint32_t value, Gvcp::Status status, DUzEre::CallSite site)
{
    const Error error(status);
    QX_FAIL_AT(site, error.code, "set register(0x%x) value %u fail, [%s]", address, swapWireOrder(value), error.text);
}

void CRegisterChannel::reportSetMultiFailure(size_t index, const Gvcp::RegisterWrite& failed, Gvcp::Status status,
                                             DUzEre::CallSite site)
{
    const Error error(status);
    QX_FAIL_AT(site, error.code, "setRegisterMulti(index=%zu address 0x%X value %u) fail, [%s]", index, failed.address,
               failed.value, error.text);
}

void CRegisterChannel::reportMemoryFailure(const char* operation, uint64_t address, Gvcp::Status status,
                                           DUzEre::CallSite site)
{
    const Error error(status);
    QX_FAIL_AT(site, error.code, "%s(0x%" PRIx64 ") fail, [%s]", operation, address, error.text);
}

int CRegisterChannel::errorCode(Gvcp::Status status)
{
    return Error(status).code;
}

bool CRegisterChannel::forceIpAddress(IGvcpLink& broadcast, const MacAddress& mac, const Gvcp::IpSettings& settings)
{
    // Sent over the link passed in, with neither the Monitor nor the connection check.
    if (const auto result = m_protocol.forceIpAddress(broadcast, mac, settings); !result) {
        const Error error(result.status);
        return QX_FAIL(error.code, "force ip fail, [%s]", error.text);
    }
    return true;
}

} // namespace Korva::KRGenTL
