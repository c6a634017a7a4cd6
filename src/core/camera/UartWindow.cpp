#include "core/camera/UartWindow.h"

#include "core/Errors.h"
#include "core/camera/TransportLayer.h"
#include "foundation/utils/ByteWriter.h"

#include <algorithm>
#include <array>

namespace Korva::GenICam {

namespace {

namespace Register {
constexpr uint64_t DataWindow = 0xEFF00000;
constexpr uint64_t TotalCount = 0xEFFFFC74;
constexpr uint64_t DataType = 0xEFFFFC7C;
constexpr uint64_t PieceCount = 0xEFFFFC80;
} // namespace Register

/// A register's field is a big-endian word and four zero bytes. It always goes by a register access, which on GigE
/// Vision moves the word alone: the registers lie only four bytes apart.
constexpr uint32_t FieldSize = 8;
constexpr uint32_t UartDataType = 2;

constexpr uint32_t SmallestPiece = 12;
constexpr uint32_t LargestPiece = 532;
using Piece = std::array<uint8_t, LargestPiece>;

/// The caller's bytes in the next piece.
uint32_t usefulBytes(uint64_t remaining)
{
    return static_cast<uint32_t>(std::min<uint64_t>(remaining, LargestPiece));
}

uint32_t paddedSize(uint32_t useful)
{
    return std::max((useful + 3) / 4 * 4, SmallestPiece);
}

void writeField(CTransportLayer& port, uint64_t address, uint32_t value)
{
    port.WriteRegister(ByteWriter().be32(value).zeros(4).view().data(), address, FieldSize);
}

/// The buffer as the low 32 bits of its address, as the line has always shown it.
void logBegin(const void* buffer, uint64_t count, DUzEre::CallSite site = {})
{
    QX_LOG_AT(site, DUzEre::priorityInfo, "begin! buffer:%x, count:%d, type:%d",
              static_cast<unsigned>(reinterpret_cast<uintptr_t>(buffer)), static_cast<int>(count),
              static_cast<int>(UartDataType));
}

} // namespace

uint64_t CUartWindow::readExtendData(void* buffer, uint64_t count)
{
    logBegin(buffer, count);
    if (!buffer)
        return 0;

    const std::lock_guard lock(m_extendDataMutex);
    uint64_t total = 0;
    const bool succeeded = reportingExceptions([&] {
        announce(count);
        while (total < count) {
            const uint32_t wanted = usefulBytes(count - total);
            Piece piece{};
            m_port.ReadMemory(piece.data(), Register::DataWindow, paddedSize(wanted));

            const uint32_t delivered = std::min(readPieceCount(), wanted);
            std::copy_n(piece.begin(), delivered, static_cast<uint8_t*>(buffer) + total);
            total += delivered;
            if (delivered < wanted)
                break;
        }
    });
    return succeeded ? total : 0;
}

uint64_t CUartWindow::writeExtendData(const void* buffer, uint64_t count)
{
    logBegin(buffer, count);
    if (!buffer)
        return 0;

    const std::lock_guard lock(m_extendDataMutex);
    uint64_t total = 0;
    reportingExceptions([&] {
        announce(count);
        while (total < count) {
            const uint32_t offered = usefulBytes(count - total);
            Piece piece{};
            std::copy_n(static_cast<const uint8_t*>(buffer) + total, offered, piece.begin());
            m_port.WriteMemory(piece.data(), Register::DataWindow, paddedSize(offered));

            const uint32_t accepted = std::min(readPieceCount(), offered);
            if (accepted == 0)
                break;
            total += accepted;
        }
    });
    return total;
}

void CUartWindow::announce(uint64_t count)
{
    writeField(m_port, Register::DataType, UartDataType);
    writeField(m_port, Register::TotalCount, static_cast<uint32_t>(count));
}

uint32_t CUartWindow::readPieceCount()
{
    std::array<uint8_t, FieldSize> field{};
    m_port.ReadRegister(field.data(), Register::PieceCount, FieldSize);
    return ByteReader(field).be32();
}

} // namespace Korva::GenICam
