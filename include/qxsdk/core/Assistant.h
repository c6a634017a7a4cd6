#pragma once

#include "qxsdk/CxxStandard.h"
#include "qxsdk/export.h"

#include <cstdint>

namespace Korva::GenICam {

/// Raw access to a camera's registers and memory, below its features. Any thread may call it.
///
/// Bytes are not converted: a register value holds the device's bytes, in the device's order, in its first `length`
/// bytes (1 to 8). Lengths are never written back. A call that the device refuses returns false with the last error 8;
/// a null pointer gives false and no error. Values that the features have cached do not follow a write.
class QX_API IAssistant {
public:
    virtual ~IAssistant() = default;

    virtual bool readReg(uint64_t address, uint64_t* value, uint32_t& length) = 0;
    virtual bool writeReg(uint64_t address, uint64_t value, uint32_t& length) = 0;
    virtual bool readMemory(uint64_t address, uint8_t* buffer, uint32_t& length) = 0;
    virtual bool writeMemory(uint64_t address, const uint8_t* buffer, uint32_t& length) = 0;

    /// One step of the firmware transfer to a camera behind a GigE capture card. The device may update `length`.
    virtual bool upgradeCamFirmware(uint64_t address, uint8_t* data, uint32_t* length, uint32_t waitMs) = 0;
};

} // namespace Korva::GenICam
