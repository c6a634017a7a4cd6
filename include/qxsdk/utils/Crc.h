#pragma once

#include "qxsdk/CxxStandard.h"
#include "qxsdk/export.h"

#include <cstdint>

namespace Korva::Utils {

/// The reflected CRC of polynomial 0x8005, without a final XOR: CRC-16/ARC from 0, CRC-16/MODBUS from 0xFFFF.
/// An earlier result as `initial` continues it.
QX_API uint16_t crc16(uint16_t initial, const uint8_t* data, uint64_t length);

/// CRC-32/ISO-HDLC, as zlib computes it. The first form continues an earlier result.
QX_API uint32_t crc32(uint32_t initial, const uint8_t* data, uint64_t length);
QX_API uint32_t crc32(const uint8_t* data, uint64_t length);

} // namespace Korva::Utils
