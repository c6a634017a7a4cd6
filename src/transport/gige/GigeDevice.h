#pragma once

#include "transport/gev/GvcpDevice.h"
#include "transport/gige/CommandChannel.h"
#include "transport/gige/MessageChannel.h"
#include "transport/gige/StreamChannel.h"
#include "transport/gige/UserData.h"

namespace Korva::KRGenTL {

/// A GigE Vision camera behind a network adapter. It sends nothing until it is asked to.
///
/// It holds no lock while it waits for a thread or runs a callback, so a callback may call any operation, and may drop
/// the last reference. Its owner calls connect(), disConnect() and the channel operations one at a time.
class CGigeDevice final : public CGvcpDevice {
public:
    CGigeDevice(const CTLInfo& info, TLInterfacePtr adapter);
    ~CGigeDevice() override;

    using CDeviceBase::connect;
    bool connect(uint32_t accessPermission) override;
    bool disConnect() override;
    bool isConnected(bool live) override;
    void prepareForExit() override;
    bool getAccessPermission(uint32_t& permission) override;
    bool getType(uint32_t& type) override;
    bool forceIpAddress(const char* ipAddress, const char* subnetMask, const char* gateway) override;

    // A register has four bytes, whatever `length` says.
    bool setRegister(uint64_t address, uint64_t value, uint32_t& length, bool acknowledge) override;
    bool downLoadXML(uint8_t*& data, uint32_t& length, Infra::CString& fileName) override;
    uint32_t readUserPrivateData(uint8_t* buffer, uint32_t length) override;
    uint32_t writeUserPrivateData(const uint8_t* buffer, uint32_t length) override;

    bool openMessageChannel(uint16_t channel) override;
    bool closeMessageChannel(uint16_t channel) override;

    bool openStreamChannel(const TLStreamPtr& stream, uint16_t channel) override;
    bool closeStreamChannel(const TLStreamPtr& stream) override;
    int setTransmissionType(const _STRANSMISSION_TYPE& transmission) override;
    bool getTransmissionType(_STRANSMISSION_TYPE& transmission) override;

private:
    CRegisterChannel& registerChannel() override { return *m_command; }
    CHeartbeat& heartbeat() override { return m_heartbeat; }

    void initProtocolEnv(const CTLInfo& info);

    // The steps of connect(). Each gives the text of its failure, or null.
    const char* agreeHeartbeatTimeout();
    const char* prepareMessageChannel();
    const char* startHeartbeat();

    bool releaseControl();
    void noteSoftwareTrigger(bool timed);
    void logStreamStatistics() const;

    const TLInterfacePtr m_adapter;
    const std::shared_ptr<CCommandChannel> m_command = std::make_shared<CCommandChannel>();
    const std::shared_ptr<CStreamHost> m_host;
    CUserData m_userData;
    CStreamChannel m_streamChannel;
    CMessageChannel m_messageChannel;
    CHeartbeat m_heartbeat;

    std::atomic<bool> m_opened = false;
    std::atomic<bool> m_descriptionLoaded = false;
    std::atomic<bool> m_hasMessageChannel = false;
    std::vector<uint8_t> m_description;
};

} // namespace Korva::KRGenTL
