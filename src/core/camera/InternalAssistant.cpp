#include "core/camera/InternalAssistant.h"

#include "core/Errors.h"
#include "core/camera/CameraImpl.h"
#include "foundation/utils/NeverDestroyed.h"

#include <algorithm>
#include <list>

namespace Korva::GenICam {

using CameraPtr = Memory::TSharedPtr<CInternalCamera>;

namespace {

struct Assistants {
    std::mutex mutex;
    std::list<CInternalAssistant> all; ///< never shrinks, as callers keep plain pointers; one for each camera object
    std::map<std::string, CInternalAssistant*> byKey;
};

Assistants& assistants()
{
    static NeverDestroyed<Assistants> instance;
    return *instance;
}

template <class Access>
bool accessPort(const CameraPtr& camera, Access&& access, DUzEre::CallSite site = {})
{
    return camera && reportingExceptions([&] { access(*camera->impl().getTransportLayer()); }, site);
}

} // namespace

CInternalAssistant::CInternalAssistant(CameraPtr camera) : m_camera(std::move(camera)) {}

CInternalAssistant* CInternalAssistant::getInstance(const CameraPtr& camera)
{
    const std::string key = camera ? camera->getKey().str() : std::string();

    Assistants& known = assistants();
    const std::lock_guard lock(known.mutex);
    CInternalAssistant*& assistant = known.byKey[key];
    if (!assistant) {
        const auto earlier = std::ranges::find(known.all, camera, &CInternalAssistant::m_camera);
        assistant = earlier != known.all.end() ? &*earlier : &known.all.emplace_back(CInternalAssistant(camera));
    }
    return assistant;
}

void CInternalAssistant::clearCache()
{
    Assistants& known = assistants();
    const std::lock_guard lock(known.mutex);
    known.byKey.clear();
}

bool CInternalAssistant::readReg(uint64_t address, uint64_t* value, uint32_t& length)
{
    return value && accessPort(m_camera, [&](CTransportLayer& port) {
               uint64_t answer = 0;
               port.ReadRegister(&answer, address, length);
               *value = answer;
           });
}

bool CInternalAssistant::writeReg(uint64_t address, uint64_t value, uint32_t& length)
{
    return accessPort(m_camera, [&](CTransportLayer& port) { port.WriteRegister(&value, address, length); });
}

bool CInternalAssistant::readMemory(uint64_t address, uint8_t* buffer, uint32_t& length)
{
    return buffer && accessPort(m_camera, [&](CTransportLayer& port) { port.ReadMemory(buffer, address, length); });
}

bool CInternalAssistant::writeMemory(uint64_t address, const uint8_t* buffer, uint32_t& length)
{
    return buffer && accessPort(m_camera, [&](CTransportLayer& port) { port.WriteMemory(buffer, address, length); });
}

bool CInternalAssistant::upgradeCamFirmware(uint64_t address, uint8_t* data, uint32_t* length, uint32_t waitMs)
{
    if (!data || !length)
        return false;
    return accessPort(m_camera,
                      [&](CTransportLayer& port) { port.upgradeCamFirmware(address, data, *length, waitMs); });
}

CInternalAssistantEx::CInternalAssistantEx(CameraFinder findCamera) : m_findCamera(std::move(findCamera)) {}

bool CInternalAssistantEx::readReg(uint64_t address, uint64_t* value, uint32_t& length)
{
    return CInternalAssistant(m_findCamera()).readReg(address, value, length);
}

bool CInternalAssistantEx::writeReg(uint64_t address, uint64_t value, uint32_t& length)
{
    return CInternalAssistant(m_findCamera()).writeReg(address, value, length);
}

bool CInternalAssistantEx::readMemory(uint64_t address, uint8_t* buffer, uint32_t& length)
{
    return CInternalAssistant(m_findCamera()).readMemory(address, buffer, length);
}

bool CInternalAssistantEx::writeMemory(uint64_t address, const uint8_t* buffer, uint32_t& length)
{
    return CInternalAssistant(m_findCamera()).writeMemory(address, buffer, length);
}

bool CInternalAssistantEx::upgradeCamFirmware(uint64_t address, uint8_t* data, uint32_t* length, uint32_t waitMs)
{
    return CInternalAssistant(m_findCamera()).upgradeCamFirmware(address, data, length, waitMs);
}

} // namespace Korva::GenICam
