#pragma once

#include "qxsdk/driver/pcie_cl.h"
#include "transport/common/GenCp.h"
#include "transport/contract/TLDevice.h"
#include "transport/contract/TLInfo.h"

#include <atomic>
#include <stop_token>

namespace Korva::KRGenTL {

/// The serial channel of the camera on one card port: one GenCP packet out, the next one in.
class CClCardLink final : public GenCp::ILink {
public:
    PCIE_CL_HANDLE handle() const { return m_handle; }
    void setHandle(PCIE_CL_HANDLE handle) { m_handle = handle; }

    int32_t send(Bytes packet, std::chrono::milliseconds timeout) override;
    Received receive(MutableBytes buffer, size_t expected, std::chrono::milliseconds timeout) override;
    void discard(size_t maxBytes, std::chrono::milliseconds wait) override;

private:
    std::atomic<PCIE_CL_HANDLE> m_handle = 0;
};

/// GenCP with the camera on one port of the CameraLink capture card, the card's event channel and its software
/// trigger. Any thread may call it; register traffic takes turns, and the event calls belong to one thread.
class CLCaptureCardProtocol {
public:
    static constexpr uint64_t EventSwitch = 0x3A000000;
    static constexpr uint64_t TriggerStart = 0x12000088;
    static constexpr uint64_t TriggerStop = 0x35000010;
    static constexpr uint32_t EventBufferSize = 1024;

    CLCaptureCardProtocol();
    /// Closes the handle that is open.
    ~CLCaptureCardProtocol();

    bool connectDevice(const std::string& devicePath, uint32_t port);
    bool disConnectDevice();
    PCIE_CL_HANDLE getDeviceHandle() const { return m_link.handle(); }

    /// Appends one record for each port of the board; the handle is closed again in every outcome.
    bool discoveryDevice(std::vector<CTLInfo>& devices, const std::string& devicePath);

    /// In pieces of at most 500 bytes; 0, or the code of the first piece that failed. A write of the event switch
    /// opens or closes the event channel.
    int32_t readRegister(uint64_t address, MutableBytes data);
    int32_t writeRegister(uint64_t address, Bytes data);

    int32_t softTrigger(uint64_t address);

    /// The wait of getEventMessage.
    void setAnswerTimeout(uint32_t milliseconds) { m_answerTimeoutMs = milliseconds; }
    uint32_t answerTimeout() const { return m_answerTimeoutMs; }

    bool isMsgEventChannelOpen() const { return m_eventOpen; }
    bool openMsgEventChannel();
    bool closeMsgEventChannel();
    /// The record points into this object, until the next call. Waits up to the answer time-out, or until `cancel`
    /// asks it to stop.
    bool getEventMessage(SEventParam& event, const std::stop_token& cancel = {});
    bool queueEventMessage();

private:
    /// `failure` names the step in the line that a refusal logs.
    bool open(const std::string& devicePath, uint32_t port, const char* failure = "PCIE_CL_openDevice");
    /// Closes the handle that is open; false when the driver refused.
    bool close();
    std::optional<std::string> readText(uint64_t address, size_t keep = 64);

    CClCardLink m_link;
    GenCp::RequestIds m_requestIds{0};
    GenCp::Engine m_engine;
    std::atomic<uint32_t> m_answerTimeoutMs = 300; ///< the wait for an event
    std::atomic<bool> m_eventOpen = false;
    /// The last event packet, with room behind it for the 1024 bytes that the record names from byte 28 on.
    std::array<uint8_t, EventBufferSize + 28> m_event{};
};

} // namespace Korva::KRGenTL
