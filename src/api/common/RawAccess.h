#pragma once

#include "api/common/Call.h"
#include "qxsdk/genicam/Camera.h"

// A camera's registers and memory, below its features. Each call logs its own begin and end lines at `priority`,
// answers IQX_OK or IQX_ERR_ACCESS, and changes `length` only when it succeeds.

namespace Korva::GenICam {

int readReg(const CCall& call, int priority, const ICameraPtr& camera, uint64_t address, uint64_t& value,
            uint32_t& length);
int writeReg(const CCall& call, int priority, const ICameraPtr& camera, uint64_t address, uint64_t value,
             uint32_t& length);
int readMemory(const CCall& call, int priority, const ICameraPtr& camera, uint64_t address, uint8_t* buffer,
               uint32_t& length);
int writeMemory(const CCall& call, int priority, const ICameraPtr& camera, uint64_t address, const uint8_t* buffer,
                uint32_t& length);

} // namespace Korva::GenICam
