#pragma once

#include "transport/common/DeviceBase.h"
#include "transport/gev/Heartbeat.h"

namespace Korva::KRGenTL {

/// What the GigE Vision devices of every stack do alike, over the register channel and the heartbeat of the stack's
/// own device. A register has four bytes, whatever `length` says.
class CGvcpDevice : public CDeviceBase {
public:
    bool getInternalAccessPermission(uint32_t& permission) override;

    bool setHeartbeatIntervel(uint16_t milliseconds) override;
    bool getHeartbeatIntervel(uint16_t& milliseconds) override;
    bool setAnswerTimeout(uint16_t milliseconds) override;
    bool getAnswerTimeout(uint16_t& milliseconds) override;

    bool setRegisterMulti(uint16_t count, const uint64_t* addresses, const uint64_t* values, uint32_t& length,
                          uint16_t& index, bool acknowledge) override;
    bool getRegister(uint64_t address, uint64_t* value, uint32_t& length, bool acknowledge) override;
    bool getRegisterMulti(uint16_t count, const uint64_t* addresses, uint64_t* values, uint32_t& length,
                          uint16_t& index, bool acknowledge) override;
    bool readMemory(uint8_t* buffer, uint64_t address, uint32_t& length) override;
    bool writeMemory(const uint8_t* buffer, uint64_t address, uint32_t& length) override;

protected:
    using CDeviceBase::CDeviceBase;

    virtual CRegisterChannel& registerChannel() = 0;
    virtual CHeartbeat& heartbeat() = 0;
    /// Where the answer time-out is how long each receive waits for an answer.
    virtual void applyAnswerTimeout(std::chrono::milliseconds timeout) { registerChannel().setAnswerTimeout(timeout); }

private:
    std::atomic<uint16_t> m_answerTimeoutMs = 1000;
};

} // namespace Korva::KRGenTL
