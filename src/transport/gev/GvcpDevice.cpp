#include "transport/gev/GvcpDevice.h"

#include "transport/gev/DeviceAccess.h"

namespace Korva::KRGenTL {

bool CGvcpDevice::getInternalAccessPermission(uint32_t& permission)
{
    permission = registerChannel().accessPermission();
    return true;
}

bool CGvcpDevice::setHeartbeatIntervel(uint16_t milliseconds)
{
    heartbeat().setInterval(CHeartbeat::Milliseconds(milliseconds));
    return true;
}

bool CGvcpDevice::getHeartbeatIntervel(uint16_t& milliseconds)
{
    milliseconds = static_cast<uint16_t>(heartbeat().interval().count());
    return true;
}

bool CGvcpDevice::setAnswerTimeout(uint16_t milliseconds)
{
    m_answerTimeoutMs = milliseconds;
    applyAnswerTimeout(std::chrono::milliseconds(milliseconds));
    QX_LOG_INFO("setAnswerTimeout %u ms", milliseconds);
    return true;
}

bool CGvcpDevice::getAnswerTimeout(uint16_t& milliseconds)
{
    milliseconds = m_answerTimeoutMs;
    return true;
}

bool CGvcpDevice::setRegisterMulti(uint16_t count, const uint64_t* addresses, const uint64_t* values, uint32_t&,
                                   uint16_t& index, bool acknowledge)
{
    return setContractRegisterMulti(registerChannel(), count, addresses, values, index, acknowledge);
}

bool CGvcpDevice::getRegister(uint64_t address, uint64_t* wireValue, uint32_t&, bool acknowledge)
{
    return getContractRegister(registerChannel(), address, wireValue, acknowledge);
}

bool CGvcpDevice::getRegisterMulti(uint16_t count, const uint64_t* addresses, uint64_t* wireValues, uint32_t&,
                                   uint16_t&, bool acknowledge)
{
    return getContractRegisterMulti(registerChannel(), count, addresses, wireValues, acknowledge);
}

bool CGvcpDevice::readMemory(uint8_t* buffer, uint64_t address, uint32_t& length)
{
    return readContractMemory(registerChannel(), buffer, address, length);
}

bool CGvcpDevice::writeMemory(const uint8_t* buffer, uint64_t address, uint32_t& length)
{
    return writeContractMemory(registerChannel(), buffer, address, length);
}

} // namespace Korva::KRGenTL
