#pragma once

#include "transport/clcard/ClCardProtocol.h"
#include "transport/common/ConnectedPorts.h"
#include "transport/common/DescriptionFile.h"
#include "transport/common/DeviceBase.h"
#include "transport/common/StoredTimeouts.h"
#include "transport/common/Worker.h"

namespace Korva::KRGenTL {

/// One port of the CameraLink capture card, reached through GenCP on the card's channel: its description, registers,
/// events and the stream of images that the card grabs.
class CLCaptureCardDevice final : public TStoredTimeouts<CDeviceBase> {
public:
    CLCaptureCardDevice(const CTLInfo& info, TLInterfacePtr parent);
    ~CLCaptureCardDevice() override;

    using CDeviceBase::connect;
    bool connect() override;
    bool disConnect() override;
    bool isConnected(bool strict) override;
    bool getType(uint32_t& type) override;

    bool setRegister(uint64_t address, uint64_t value, uint32_t& length, bool acknowledge) override;
    bool setRegisterMulti(uint16_t count, const uint64_t* addresses, const uint64_t* values, uint32_t& length,
                          uint16_t& index, bool acknowledge) override;
    bool getRegister(uint64_t address, uint64_t* value, uint32_t& length, bool acknowledge) override;
    bool getRegisterMulti(uint16_t count, const uint64_t* addresses, uint64_t* values, uint32_t& length,
                          uint16_t& index, bool acknowledge) override;
    bool readMemory(uint8_t* buffer, uint64_t address, uint32_t& length) override;
    bool writeMemory(const uint8_t* buffer, uint64_t address, uint32_t& length) override;
    bool downLoadXML(uint8_t*& data, uint32_t& length, Infra::CString& fileName) override;

    // The card reports no state, and streams no events of its own.
    bool attachState(StateProc) override { return false; }
    bool detachState(StateProc, bool) override { return false; }
    bool attachStreamEvent(StreamEventProc) override { return false; }
    bool detachStreamEvent(StreamEventProc, bool) override { return false; }

    bool openMessageChannel(uint16_t channel) override;
    bool closeMessageChannel(uint16_t channel) override;
    bool openStreamChannel(const TLStreamPtr& stream, uint16_t index) override;
    bool closeStreamChannel(const TLStreamPtr& stream) override;

    const CLCaptureCardProtocol& protocol() const { return m_protocol; }

private:
    void answerTimeoutChanged(uint16_t milliseconds) override;
    struct PortName {
        std::string devicePath;
        std::string digits; ///< of the port
        uint32_t number = 0;
    };

    std::optional<PortName> portName() const;
    bool getXMLDescription();
    void startMessageThread();
    void messageEventThread(const std::stop_token& stop);
    bool streamHeld() const;

    const TLInterfacePtr m_parent;
    CLCaptureCardProtocol m_protocol;
    std::atomic<bool> m_connected = false;
    std::atomic<bool> m_opened = false;
    /// Set when a listing no longer finds the board of the connected port.
    const LostMark m_lost = makeLostMark();
    /// A subscriber opened the message channel and has not closed it: each connect starts the thread again.
    std::atomic<bool> m_messagesWanted = false;
    DescriptionFile m_description;

    mutable std::mutex m_streamMutex; ///< guards the held stream
    TLStreamPtr m_stream;
    CWorker m_messageThread{"MessageEvent"};
};

} // namespace Korva::KRGenTL
