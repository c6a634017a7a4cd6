#pragma once

#include "transport/gev/GigEProtocol.h"
#include "transport/gigecard/driver/OpenParam.h"

#include <atomic>

namespace Korva::KRGenTL {

/// GVCP with one camera on a port of the capture card, through the card's driver: a handle of the camera-control kind.
/// send() and receive() may be called from any thread; open() and close() while neither runs.
class CCardCameraLink final : public IGvcpLink {
public:
    ~CCardCameraLink() override { close(); }

    /// Closes a handle that is open first.
    bool open(const std::string& devicePath, uint16_t port, uint32_t cameraAddress, const MacAddress& mac);
    /// True also when none was open; false when the driver failed to close it, which forgets the handle all the same.
    bool close();
    PCIE_GIGE_HANDLE handle() const { return m_handle; }

    /// Only for the log: the card's receives wait a time of their own.
    void setAnswerTimeout(uint32_t milliseconds) { m_answerTimeoutMs = milliseconds; }

    bool send(Bytes datagram) override;
    std::optional<Bytes> receive(MutableBytes buffer, std::chrono::microseconds timeout) override;
    void logPending(uint32_t firstAddress, std::chrono::microseconds timeout, uint16_t requestId) override;
    void logSilence(Gvcp::Command command, bool pending) override;

private:
    void logSendFailure(Bytes datagram, int32_t result) const;

    std::atomic<PCIE_GIGE_HANDLE> m_handle = 0;
    std::atomic<uint32_t> m_answerTimeoutMs = 1000;
    std::atomic<int32_t> m_receiveResult = PCIE_GIGE_OK; ///< of the last receive, for the line that tells its failure
};

} // namespace Korva::KRGenTL
