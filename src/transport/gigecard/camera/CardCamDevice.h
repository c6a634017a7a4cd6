#pragma once

#include "transport/common/DescriptionFile.h"
#include "transport/gev/GvcpDevice.h"
#include "transport/gigecard/camera/CardCamHost.h"
#include "transport/gigecard/camera/CardCamRegisterChannel.h"
#include "transport/gigecard/camera/CardCameraLink.h"
#include "transport/gigecard/camera/FirmwareChannel.h"

namespace Korva::KRGenTL {

class CGigECardCamStream;

/// A GigE Vision camera on a port of the capture card. Its GVCP goes through the card's driver, and its stream to the
/// card, which hands the frames to its stream. Its owner calls connect(), disConnect() and the channel operations one
/// at a time.
class CGigECardCamDevice final : public CGvcpDevice {
public:
    CGigECardCamDevice(const CTLInfo& info, TLInterfacePtr parent);
    ~CGigECardCamDevice() override;

    bool getType(uint32_t& type) override;

    // Through a driver handle of its own, with the heartbeat running while it is connected.
    using CDeviceBase::connect;
    bool connect(uint32_t accessPermission) override;
    bool disConnect() override;
    bool isConnected(bool live) override;

    bool setRegister(uint64_t address, uint64_t value, uint32_t& length, bool acknowledge) override;
    bool downLoadXML(uint8_t*& data, uint32_t& length, Infra::CString& fileName) override;

    // The camera's events do not reach this host.
    bool attachEvent(EventProc proc) override;
    bool detachEvent(EventProc proc, bool wait) override;
    bool attachStreamEvent(StreamEventProc proc) override;
    bool detachStreamEvent(StreamEventProc proc, bool wait) override;

    bool openMessageChannel(uint16_t channel) override;
    bool closeMessageChannel(uint16_t channel) override;
    bool openStreamChannel(const TLStreamPtr& stream, uint16_t channel) override;
    bool closeStreamChannel(const TLStreamPtr& stream) override;

    bool forceIpAddress(const char* ipAddress, const char* subnetMask, const char* gateway) override;
    bool getDeviceNetInfo(uint32_t& ipAddress, uint32_t& subnetMask, uint32_t& gateway) override;
    bool syncCaptureCardNetInfo(uint32_t& unused, uint32_t& cardIp, uint32_t& gvcpPort, uint32_t& gvspPort) override;
    bool upgradeCamFirmware(uint64_t address, uint8_t* data, uint32_t& length, uint32_t waitMs) override;

private:
    friend class CCardCamHost;

    CRegisterChannel& registerChannel() override { return m_command; }
    CHeartbeat& heartbeat() override { return m_heartbeat; }
    /// The card's receives wait a time of their own, whatever the answer time-out says: the link only tells it.
    void applyAnswerTimeout(std::chrono::milliseconds timeout) override
    {
        m_link.setAnswerTimeout(static_cast<uint32_t>(timeout.count()));
    }

    struct CardNetwork {
        uint32_t cardIp = 0;
        uint16_t gvcpPort = 0;
        uint16_t gvspPort = 0;
    };

    /// Why a step of connect() failed: the line to log, and the last error that it sets, or 0 for none. No text is
    /// no failure, unless the step has logged its own line.
    struct ConnectFailure {
        ConnectFailure(const char* why = nullptr, int lastError = 0) : text(why), code(lastError), failed(why) {}
        static ConnectFailure logged()
        {
            ConnectFailure failure;
            failure.failed = true;
            return failure;
        }
        explicit operator bool() const { return failed; }

        const char* text;
        int code;
        bool failed;
    };

    // The steps of connect().
    ConnectFailure openLink();
    ConnectFailure takeControl();
    ConnectFailure loadDescription();

    std::optional<uint32_t> negotiatePacketSize(uint16_t channel);
    bool testPacketSize(uint16_t channel, uint32_t size, bool& aborted);
    void sendZeroPacket(uint16_t cameraPort);
    uint32_t adjustPacketSize(uint32_t value);
    bool hasExtendedIds();
    uint32_t refreshPacketSize();
    void noteSoftwareTrigger();
    CardNetwork cardNetwork() const;

    const TLInterfacePtr m_parent;
    CCardCameraLink m_link;
    CCardCamRegisterChannel m_command{m_link};
    CHeartbeat m_heartbeat;
    CWorker m_messageEvent{"MessageEvent"};
    CFirmwareChannel m_firmware{[this] { return m_command.takeRequestId(); }};
    const std::shared_ptr<CCardCamHost> m_host = std::make_shared<CCardCamHost>(*this);

    std::atomic<bool> m_opened = false;
    std::atomic<bool> m_hasMessageChannel = false;
    std::atomic<uint16_t> m_streamChannelCount = 0;
    DescriptionFile m_description;

    mutable std::mutex m_mutex; ///< guards the three below
    CardNetwork m_card;
    uint32_t m_packetSize = 1472;
    TLStreamPtr m_stream;
};

} // namespace Korva::KRGenTL
