#pragma once

#include "transport/common/ConnectedPorts.h"
#include "transport/common/DescriptionFile.h"
#include "transport/common/DeviceBase.h"
#include "transport/gigecard/card/BoardProtocol.h"

namespace Korva::KRGenTL {

/// One port of the capture card, reached through the card's own control channel. The core connects it before the
/// camera behind it, and has it give the port an address in the camera's network.
class GigECaptureCardDevice final : public CDeviceBase {
public:
    GigECaptureCardDevice(const CTLInfo& info, TLInterfacePtr parent);
    ~GigECaptureCardDevice() override;

    using CDeviceBase::connect;
    bool connect() override;
    bool connect(uint32_t accessPermission) override;
    bool disConnect() override;
    bool isConnected(bool live) override;
    bool getType(uint32_t& type) override;

    bool setHeartbeatIntervel(uint16_t milliseconds) override;
    bool getHeartbeatIntervel(uint16_t& milliseconds) override;
    bool setAnswerTimeout(uint16_t milliseconds) override;
    bool getAnswerTimeout(uint16_t& milliseconds) override;

    bool setRegister(uint64_t address, uint64_t value, uint32_t& length, bool acknowledge) override;
    bool getRegister(uint64_t address, uint64_t* value, uint32_t& length, bool acknowledge) override;
    bool getRegisterMulti(uint16_t count, const uint64_t* addresses, uint64_t* values, uint32_t& length,
                          uint16_t& index, bool acknowledge) override;
    bool readMemory(uint8_t* buffer, uint64_t address, uint32_t& length) override;
    bool writeMemory(const uint8_t* buffer, uint64_t address, uint32_t& length) override;
    bool downLoadXML(uint8_t*& data, uint32_t& length, Infra::CString& fileName) override;

    // The card raises no events, and streams nothing of its own.
    bool attachState(StateProc proc) override;
    bool attachEvent(EventProc proc) override;
    bool attachStreamEvent(StreamEventProc proc) override;
    bool openMessageChannel(uint16_t) override { return true; }
    bool closeMessageChannel(uint16_t) override { return true; }
    bool openStreamChannel(const TLStreamPtr&, uint16_t) override { return true; }
    bool closeStreamChannel(const TLStreamPtr&) override { return true; }

    bool getDeviceNetInfo(uint32_t& ipAddress, uint32_t& subnetMask, uint32_t& gateway) override;
    bool syncCaptureCardNetInfo(uint32_t& cameraIp, uint32_t& cardIp, uint32_t& gvcpPort, uint32_t& gvspPort) override;

private:
    struct PortName {
        std::string devicePath;
        std::string digits; ///< of the port
    };

    std::optional<PortName> portName() const;
    bool loadDescription();

    const TLInterfacePtr m_parent;
    GigECaptureCardProtocol m_protocol;
    std::atomic<bool> m_connected = false;
    std::atomic<bool> m_opened = false;
    /// Set when a listing no longer finds the card of the connected port.
    const LostMark m_lost = makeLostMark();
    std::atomic<uint16_t> m_heartbeatIntervalMs = 1500;
    std::atomic<uint16_t> m_answerTimeoutMs = 1000;
    DescriptionFile m_description;

    std::mutex m_mutex;          ///< guards the camera's address
    std::string m_cameraAddress; ///< of the camera whose network the port joined, for which it holds an address
};

} // namespace Korva::KRGenTL
