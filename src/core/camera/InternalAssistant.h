#pragma once

#include "qxsdk/core/Assistant.h"
#include "qxsdk/memory/SharedPtr.h"

#include <functional>

namespace Korva::GenICam {

class CInternalCamera;
class ICamera;

/// Raw access to the registers and memory of one camera object, which it keeps alive. The operations are IAssistant's.
class QX_API CInternalAssistant {
public:
    /// The assistant of the camera's key. It is the library's, and stays valid for the life of the process.
    static CInternalAssistant* getInstance(const Memory::TSharedPtr<CInternalCamera>& camera);
    /// Forgets which assistant serves which key, because a discovery may give a key another camera object.
    static void clearCache();

    bool readReg(uint64_t address, uint64_t* value, uint32_t& length);
    bool writeReg(uint64_t address, uint64_t value, uint32_t& length);
    bool readMemory(uint64_t address, uint8_t* buffer, uint32_t& length);
    bool writeMemory(uint64_t address, const uint8_t* buffer, uint32_t& length);

private:
    friend class CInternalAssistantEx;

    explicit CInternalAssistant(Memory::TSharedPtr<CInternalCamera> camera);

    bool upgradeCamFirmware(uint64_t address, uint8_t* data, uint32_t* length, uint32_t waitMs);

    Memory::TSharedPtr<CInternalCamera> m_camera;
};

/// The IAssistant of a public camera object. It finds the camera anew for each call, and holds it during the call.
class QX_API CInternalAssistantEx final : public IAssistant {
public:
    /// Answers an empty pointer, having reported why, when the camera is gone.
    using CameraFinder = std::function<Memory::TSharedPtr<CInternalCamera>()>;

    /// A new assistant at each call. Defined by the object model, which knows ICamera.
    static Memory::TSharedPtr<IAssistant> getInstance(const Memory::TSharedPtr<ICamera>& camera);

    QX_LOCAL explicit CInternalAssistantEx(CameraFinder findCamera);

    bool readReg(uint64_t address, uint64_t* value, uint32_t& length) override;
    bool writeReg(uint64_t address, uint64_t value, uint32_t& length) override;
    bool readMemory(uint64_t address, uint8_t* buffer, uint32_t& length) override;
    bool writeMemory(uint64_t address, const uint8_t* buffer, uint32_t& length) override;
    bool upgradeCamFirmware(uint64_t address, uint8_t* data, uint32_t* length, uint32_t waitMs) override;

private:
    CameraFinder m_findCamera;
};

} // namespace Korva::GenICam
