#pragma once

#include "qxsdk/driver/u3v_.h"
#include "transport/common/DeviceBase.h"
#include "transport/common/DeviceLog.h"
#include "transport/common/EventPump.h"
#include "transport/common/Worker.h"
#include "transport/contract/TLInterface.h"
#include "transport/usb3/ControlExchange.h"
#include "transport/usb3/DriverControlLink.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace Korva::KRGenTL {

/// Whether the device's "StreamEvent" thread hands a record of its stream on to the stream-event callbacks.
bool handsOnStreamEvent(const structStreamEventInfo& event);

/// A USB3 Vision camera: opened through the USB3 Vision driver, reached over its control interface, and told of its
/// removal and return by the driver.
class CU3VDevice final : public CDeviceBase {
public:
    CU3VDevice(const CTLInfo& info, TLInterfacePtr parent);
    ~CU3VDevice() override;

    using CDeviceBase::connect;
    bool connect() override;
    bool disConnect() override;
    /// With `live`, also not lost since.
    bool isConnected(bool live) override;
    bool getType(uint32_t& type) override;

    // No heartbeat travels on USB: the interval is only kept.
    bool setHeartbeatIntervel(uint16_t milliseconds) override;
    bool getHeartbeatIntervel(uint16_t& milliseconds) override;
    bool setAnswerTimeout(uint16_t milliseconds) override;
    bool getAnswerTimeout(uint16_t& milliseconds) override;

    bool setRegister(uint64_t address, uint64_t value, uint32_t& length, bool acknowledge) override;
    bool getRegister(uint64_t address, uint64_t* value, uint32_t& length, bool acknowledge) override;
    /// As the base's, but false on a camera that is not open, even for no entries, and with their own refusal of a
    /// null address array.
    bool setRegisterMulti(uint16_t count, const uint64_t* addresses, const uint64_t* values, uint32_t& length,
                          uint16_t& index, bool acknowledge) override;
    bool getRegisterMulti(uint16_t count, const uint64_t* addresses, uint64_t* values, uint32_t& length,
                          uint16_t& index, bool acknowledge) override;
    bool readMemory(uint8_t* buffer, uint64_t address, uint32_t& length) override;
    bool writeMemory(const uint8_t* buffer, uint64_t address, uint32_t& length) override;

    bool openMessageChannel(uint16_t channel) override;
    bool closeMessageChannel(uint16_t channel) override;
    bool openStreamChannel(const TLStreamPtr& stream, uint16_t channel) override;
    bool closeStreamChannel(const TLStreamPtr& stream) override;

    bool downLoadXML(uint8_t*& data, uint32_t& length, Infra::CString& fileName) override;
    uint32_t readUserPrivateData(uint8_t* buffer, uint32_t length) override;
    uint32_t writeUserPrivateData(const uint8_t* buffer, uint32_t length) override;

    bool recordLogSwitch(uint64_t on) override;
    bool getRecordLogInfo(uint64_t wanted, uint8_t*& data, uint32_t& length) override;
    bool recordLogCmd(const Infra::CString& command) override;

    /// From the driver's notification thread.
    void deviceStatus(const U3VStatusEvent& event);

private:
    /// False on a camera that is not open, and refuses a null address array.
    bool mayAccessMulti(const uint64_t* addresses) const;
    bool checkSpeed(const CTLInfo& info) const;
    bool openDevice();
    void closeHandle();
    void readBootstrap();
    uint32_t pieceSize() const;
    bool readPiece(uint8_t* buffer, uint64_t address, uint32_t length);
    bool writePiece(const uint8_t* buffer, uint64_t address, uint32_t length);
    std::optional<uint64_t> read64(uint64_t address);
    std::optional<uint32_t> read32(uint64_t address);
    bool updateInformation(const std::string& name, const std::string& value);

    const TLInterfacePtr m_parent;
    const std::string m_serialNumber;

    std::atomic<bool> m_opened = false;
    std::atomic<bool> m_connected = false;
    std::atomic<uint16_t> m_heartbeatInterval = 1500;
    std::atomic<uint16_t> m_answerTimeout = 5000;

    mutable std::mutex m_handleMutex; ///< guards the handle and its exchange; never held during an exchange
    uint64_t m_handle = 0;
    std::shared_ptr<CDriverControlLink> m_link;
    std::shared_ptr<CControlExchange> m_exchange;

    uint64_t m_sbrm = 0;
    uint64_t m_capability = 0;
    uint16_t m_streamChannels = 0;
    std::vector<uint64_t> m_sirm;
    uint64_t m_eirm = 0;

    std::vector<uint8_t> m_description;
    std::mutex m_userDataMutex;
    uint32_t m_openFailureReports = 3;

    std::mutex m_streamMutex; ///< guards the two below
    TLStreamPtr m_stream;
    uint16_t m_streamChannel = 0; ///< of the open stream

    void messageEventThread(const std::stop_token& stop);
    static std::optional<uint32_t> nextMessagePacket(uint64_t handle, std::span<uint8_t> packet);
    bool writeEirmControl(uint32_t value);

    CWorker m_messageWorker{"MessageEvent"};
    TEventPump<structStreamEventInfo> m_streamEvents;

    CDeviceLogPort m_logPort{*this, [this] { return m_opened.load(); }};
    std::unique_ptr<CDeviceLog> m_deviceLog;
    std::unique_ptr<CRecordLog> m_recordLog;
};

} // namespace Korva::KRGenTL
