/*
 * Exchanges the datagrams of a firmware transfer with a camera, using the driver's UDP write and
 * its camera read. setTarget() fixes the addresses, a command step then learns the transfer port
 * from the source port of its answer, and the piece steps send to that port. The target and the
 * learnt port are shared by all steps and guarded by one mutex, which a step holds through its
 * waits, so setTarget() blocks until a running step has ended.
 */
#include "transport/gigecard/camera/FirmwareChannel.h"

#include "foundation/utils/ByteReader.h"
#include "log/Log.h"
#include "transport/gev/Gvcp.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>

namespace Korva::KRGenTL {
namespace {

// 20 bytes of IP header without options and 8 of UDP. Taken from the 1024-byte read buffer they
// leave 996, the default answer room of a step.
constexpr size_t headersSize = 28; ///< IP and UDP
constexpr uint8_t ipv4WithoutOptions = 0x45;

int32_t sendTo(PCIE_GIGE_HANDLE handle, SGigECardUdpTarget target, Bytes datagram)
{
    const auto length = static_cast<uint32_t>(datagram.size());
    return PCIE_GIGE_writeCameraRegisterUDP(handle, datagram.data(), &length, target);
}

} // namespace

void CFirmwareChannel::setTarget(uint32_t cardIp, uint16_t cardPort, uint32_t cameraIp)
{
    const std::lock_guard lock(m_mutex);
    m_target = {.cardAddress = cardIp,
                .cameraAddress = cameraIp,
                .cardPort = cardPort,
                .cameraPort = Gvcp::Port,
                .reserved = {}};
}

bool CFirmwareChannel::step(PCIE_GIGE_HANDLE handle, uint64_t address, uint8_t* data, uint32_t length, uint32_t waitMs,
                            size_t answerRoom)
{
    if (handle == 0) {
        QX_LOG_ERROR("m_DeviceHandle is null.");
        return false;
    }
    if (data == nullptr)
        return false;
    const std::lock_guard lock(m_mutex);
    if (address != 0) {
        // GVCP has 32 bits for the address; cut to them, the write would land on another register.
        if (address > UINT32_MAX) {
            QX_LOG_ERROR("address:(0x%" PRIx64 ") lies beyond 32 bits.", address);
            return false;
        }
        uint32_t value = 0;
        // Fewer than four bytes of data leave the rest of the word zero, and bytes after the
        // fourth are not sent.
        std::memcpy(&value, data, std::min<size_t>(length, sizeof value));
        ByteWriter command;
        // Read as big-endian because the bytes already stand in the order of the wire: 12 34 56 78
        // becomes the value 0x12345678.
        const Gvcp::RegisterWrite write[] = {{static_cast<uint32_t>(address), ByteReader(&value, 4).be32()}};
        Gvcp::encodeWriteRegisters(command, m_takeRequestId(), write, false);
        SGigECardUdpTarget target = m_target;
        target.cameraPort = Gvcp::Port;
        if (const int32_t result = sendTo(handle, target, command.view()); result != PCIE_GIGE_OK) {
            QX_LOG_ERROR("PCIE_GIGE_writeCameraRegisterUDP failed. address:(0x%" PRIx64 ") size:%u ret:[%d]", address,
                         length, result);
            return false;
        }
        // Without an answer the transfer port keeps its previous value, which is 0 if no command
        // has been answered yet.
        int32_t result = PCIE_GIGE_OK;
        if (const std::optional<uint16_t> port = receive(handle, data, answerRoom, waitMs, result))
            m_transferPort = *port;
        else
            QX_LOG_ERROR("PCIE_GIGE_readCameraRegister failed. address:(0x%" PRIx64 ") size:%u timeout:%u ms ret:[%d]",
                         address, length, waitMs, result);
        return true;
    }

    SGigECardUdpTarget target = m_target;
    target.cameraPort = m_transferPort;
    if (const int32_t result = sendTo(handle, target, {data, length}); result != PCIE_GIGE_OK) {
        QX_LOG_ERROR("send firmwware file failed. address:(0x0). size:%u ret:[%d]", length, result);
        return false;
    }
    // The answer lands in the same buffer that held the piece, so a caller that needs the piece
    // again must keep a copy.
    int32_t result = PCIE_GIGE_OK;
    if (receive(handle, data, answerRoom, waitMs, result))
        return true;
    QX_LOG_ERROR("PCIE_GIGE_readCameraRegister failed. address:(0x0) size:%u timeout:%u ms ret:[%d]", length, waitMs,
                 result);
    // Only the read is repeated, the piece is not sent twice. A late answer still counts, and a
    // step can take up to about twice waitMs.
    if (receive(handle, data, answerRoom, waitMs, result))
        return true;
    QX_LOG_ERROR("retry PCIE_GIGE_readCameraRegister failed. address:(0x0) size:%u timeout:%u ms ret:[%d]", length,
                 waitMs, result);
    return false;
}

/// The next whole datagram within the wait; GVCP answers to other requests that come meanwhile are passed over.
std::optional<uint16_t> CFirmwareChannel::receive(PCIE_GIGE_HANDLE handle, uint8_t* data, size_t room, uint32_t waitMs,
                                                  int32_t& result)
{
    using namespace std::chrono;
    const steady_clock::time_point deadline = steady_clock::now() + milliseconds(waitMs);
    std::array<uint8_t, 1024> datagram{};
    const auto size = static_cast<uint32_t>(datagram.size());
    for (;;) {
        // Each pass waits only for what is left of the deadline, so skipped datagrams do not
        // lengthen the wait. Once it has passed, the read gets 0 instead of a negative number
        // turned into a huge unsigned one.
        const auto left = static_cast<uint32_t>(
            std::max<int64_t>(duration_cast<milliseconds>(deadline - steady_clock::now()).count(), 0));
        if ((result = PCIE_GIGE_readCameraRegister(handle, datagram.data(), &size, left)) != PCIE_GIGE_OK)
            return std::nullopt;
        // 0x45 means IP version 4 with a header of five words. The fixed offsets below hold only
        // for such a header.
        if (datagram[0] != ipv4WithoutOptions)
            continue;
        ByteReader in(datagram);
        in.skip(2);
        // The IP total length, at offset 2, bounds the payload because the driver reports no size.
        // A total of 48 gives 48 - 28 = 20 bytes. Skipping 16 more reaches offset 20, the UDP
        // source port.
        const size_t total = std::min<size_t>(in.be16(), datagram.size());
        in.skip(16);
        const uint16_t sourcePort = in.be16();
        // A smaller total would wrap around in the unsigned subtraction below.
        if (total < headersSize)
            continue;
        const size_t payload = std::min(total - headersSize, room);
        std::copy_n(datagram.begin() + headersSize, payload, data);
        return sourcePort;
    }
}

} // namespace Korva::KRGenTL
