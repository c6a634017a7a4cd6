/*
 * Carries GVCP datagrams between a camera and the GVCP code above, through a driver handle opened
 * for camera control. open() stores the handle, send() and receive() use it, and close() takes it
 * back. The driver's last read result is kept in an atomic, because the line that reports a silent
 * camera is logged by a later call than the read that failed.
 */
#include "transport/gigecard/camera/CardCameraLink.h"

#include "foundation/utils/ByteReader.h"
#include "log/Log.h"

#include <algorithm>
#include <cstring>

namespace Korva::KRGenTL {
namespace {

constexpr uint8_t acknowledgeWanted = 0x01; ///< the flag of a GVCP command that asks for an answer

} // namespace

bool CCardCameraLink::open(const std::string& devicePath, uint16_t port, uint32_t cameraAddress, const MacAddress& mac)
{
    // An earlier handle has to go first, since the store below would overwrite the only copy of
    // it. If the driver then refuses the open, the link stays closed.
    close();
    SGigECardOpenParam param = cardOpenParam(PCIE_GIGE_OPEN_CAMERA, devicePath, port);
    param.cameraAddress = cameraAddress;
    param.cameraPort = Gvcp::Port;
    std::ranges::copy(mac, param.cameraMac);
    PCIE_GIGE_HANDLE opened = 0;
    if (const int32_t result = PCIE_GIGE_openDevice(&param, &opened); result != PCIE_GIGE_OK) {
        QX_LOG_ERROR("PCIE_GIGE_openDevice failed! ret:%d", result);
        return false;
    }
    m_handle = opened;
    return true;
}

bool CCardCameraLink::close()
{
    // The exchange takes the handle out in one step, so a second close() finds 0 and the driver is
    // asked to close each handle once.
    if (const PCIE_GIGE_HANDLE handle = m_handle.exchange(0); handle != 0) {
        if (const int32_t result = PCIE_GIGE_closeDevice(handle); result != PCIE_GIGE_OK) {
            QX_LOG_ERROR("PCIE_GIGE_closeDevice failed! ret:%d", result);
            return false;
        }
    }
    return true;
}

bool CCardCameraLink::send(Bytes datagram)
{
    const auto length = static_cast<uint32_t>(datagram.size());
    const int32_t result = PCIE_GIGE_writeCameraRegister(m_handle, datagram.data(), &length);
    if (result != PCIE_GIGE_OK)
        logSendFailure(datagram, result);
    return result == PCIE_GIGE_OK;
}

/// A refused memory write is not told: its answer is awaited all the same.
void CCardCameraLink::logSendFailure(Bytes datagram, int32_t result) const
{
    ByteReader command(datagram);
    // Walks the GVCP header: key byte, flags, command code, then length and request id skipped
    // together. The next word is the first address of a register or memory command.
    command.skip(1);
    const uint8_t flags = command.u8();
    const auto code = static_cast<Gvcp::Command>(command.be16());
    command.skip(4);
    const uint32_t firstAddress = command.be32();
    // A datagram too short to hold that address has nothing useful to print.
    if (command.overran() || code == Gvcp::Command::writeMemory)
        return;
    if (code == Gvcp::Command::writeRegisters && (flags & acknowledgeWanted) == 0) {
        QX_LOG_ERROR("write register(0x%x) failed. ret:%d", firstAddress, result);
        return;
    }
    if (code == Gvcp::Command::readRegisters || code == Gvcp::Command::writeRegisters ||
        code == Gvcp::Command::readMemory) {
        QX_LOG_ERROR("PCIE_GIGE_writeRegister ret:%d address(0x%x) size %d %u error", result, firstAddress,
                     static_cast<int>(datagram.size()), m_answerTimeoutMs.load());
    }
}

/// The driver gives no size, so that of a GVCP packet is taken from its header; what lies beyond it is zero.
std::optional<Bytes> CCardCameraLink::receive(MutableBytes buffer, std::chrono::microseconds timeout)
{
    const auto size = static_cast<uint32_t>(buffer.size());
    // Rounded up, as the driver counts in milliseconds: 200 microseconds become 1 ms, where plain
    // truncation would give a wait of 0.
    const auto wait = static_cast<uint32_t>(std::chrono::ceil<std::chrono::milliseconds>(timeout).count());
    // The length field in bytes 4 and 5 is read below, so a whole 8-byte header has to fit.
    if (buffer.size() < 8)
        return std::nullopt;
    m_receiveResult = PCIE_GIGE_readCameraRegister(m_handle, buffer.data(), &size, wait);
    if (m_receiveResult != PCIE_GIGE_OK)
        return std::nullopt;
    // Length bytes 00 0C announce 12 bytes after the header, 20 in all. The minimum keeps a larger
    // announcement from reaching past the buffer.
    const size_t announced = 8 + (size_t{buffer[4]} << 8 | buffer[5]);
    return Bytes(buffer.first(std::min(announced, buffer.size())));
}

void CCardCameraLink::logPending(uint32_t, std::chrono::microseconds, uint16_t)
{
    QX_LOG_INFO("receive panding timeout acknowledge");
}

/// Only a register read tells a receive that failed before any answer.
void CCardCameraLink::logSilence(Gvcp::Command command, bool pending)
{
    if (pending)
        IGvcpLink::logSilence(command, pending);
    else if (command == Gvcp::Command::readRegisters)
        QX_LOG_WARN("PCIE_GIGE_readCameraRegister failed.ret:%d", m_receiveResult.load());
}

} // namespace Korva::KRGenTL
