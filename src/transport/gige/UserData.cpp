/*
 * Moves user data through the command channel in 512-byte pieces, and follows a full write with a
 * commit. Both directions return a byte count, so a null buffer and a failure at the first piece
 * both give 0.
 */
#include "transport/gige/UserData.h"

namespace Korva::KRGenTL {
namespace {

constexpr uint32_t areaAddress = 0xEFFF4000;
constexpr uint32_t areaSize = 32768;
constexpr uint32_t commitRegister = 0xEFFFFC8C;
constexpr size_t pieceSize = 512;

/// The begin lines show the low 32 bits of the caller's buffer, in hexadecimal without "0x".
uint32_t addressBits(const void* buffer)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(buffer));
}

} // namespace

uint32_t CUserData::read(uint8_t* buffer, uint32_t length)
{
    QX_LOG_INFO("begin! buffer:%x, count:%d", addressBits(buffer), static_cast<int>(length));
    if (!buffer) {
        QX_LOG_ERROR("pBuffer is NULL.");
        return 0;
    }
    const size_t done = m_command.readMemory(areaAddress, {buffer, length}, pieceSize);
    if (done < length)
        QX_LOG_ERROR("read memory(0x%X) failed.", areaAddress);
    QX_LOG_INFO("end!");
    return static_cast<uint32_t>(done);
}

uint32_t CUserData::write(const uint8_t* buffer, uint32_t length)
{
    QX_LOG_INFO("begin!, buffer:%x, count:%d", addressBits(buffer), static_cast<int>(length));
    if (!buffer) {
        QX_LOG_ERROR("pBuffer is NULL.");
        return 0;
    }

    // Held through the commit as well, so one writer cannot commit while another's pieces are half
    // written.
    const std::lock_guard lock(m_writeMutex);
    // A longer request is cut, not refused: for 40000 bytes, 32768 are written and 32768 is
    // returned.
    const Bytes data(buffer, std::min(length, areaSize));
    size_t done = m_command.writeMemory(areaAddress, data, pieceSize);
    // A partial write leaves before the commit register is touched; the count tells the caller how
    // far it got.
    if (done < data.size()) {
        QX_LOG_ERROR("write memory(0x%X) failed.", areaAddress);
        return static_cast<uint32_t>(done);
    }
    if (!m_command.setRegister(commitRegister, 1)) {
        QX_LOG_ERROR("write flashRom(0x%X) failed.", commitRegister);
        done = 0;
    }
    QX_LOG_INFO("end!");
    return static_cast<uint32_t>(done);
}

} // namespace Korva::KRGenTL
