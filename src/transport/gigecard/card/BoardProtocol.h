#pragma once

#include "qxsdk/driver/pcie_gige.h"
#include "transport/common/GenCp.h"
#include "transport/contract/TLInfo.h"

#include <atomic>

namespace Korva::KRGenTL {

/// The card's own control channel, through a handle of the board kind: one GenCP packet out, the next one in.
class CBoardLink final : public GenCp::ILink {
public:
    PCIE_GIGE_HANDLE handle() const { return m_handle; }
    void setHandle(PCIE_GIGE_HANDLE handle) { m_handle = handle; }

    int32_t send(Bytes packet, std::chrono::milliseconds timeout) override;
    Received receive(MutableBytes buffer, size_t expected, std::chrono::milliseconds timeout) override;
    void discard(size_t maxBytes, std::chrono::milliseconds wait) override;

private:
    std::atomic<PCIE_GIGE_HANDLE> m_handle = 0;
};

/// GenCP with the capture card itself: its register space, its ports and their network settings. Any thread may call
/// it; register traffic takes turns.
class GigECaptureCardProtocol {
public:
    /// How the card's exchanges wait: a second for each answer, three attempts, pieces of 500 bytes.
    static GenCp::Parameters boardParameters();

    explicit GigECaptureCardProtocol(const GenCp::Parameters& parameters = boardParameters());
    /// Closes the handle that is open.
    ~GigECaptureCardProtocol();

    bool connectDevice(const std::string& devicePath, uint32_t port);
    bool disConnectDevice();
    bool isConnected() const { return m_link.handle() != 0; }

    /// Appends one record for each port of the card.
    bool discoveryDevice(std::vector<CTLInfo>& devices, const std::string& devicePath);

    /// In pieces of at most 500 bytes. 0, or the code of the first piece that failed.
    int32_t readRegister(uint64_t address, MutableBytes data);
    int32_t writeRegister(uint64_t address, Bytes data);
    /// One exchange of at most 500 bytes.
    int32_t readMemory(uint64_t address, MutableBytes data);

    /// The addresses that the card keeps for the port, in host order. False without a connection, or when one of them
    /// could not be read (it is 0 then).
    bool getDeviceNetInfo(uint32_t& address, uint32_t& subnetMask, uint32_t& gateway);
    /// Address, GVCP port and MAC address of the port; nothing when one of them could not be read.
    std::optional<SGigECardBoardNetInfo> boardNetInfo();

    /// Gives the port an address in the camera's network, unless `cardIp` names the one to keep. Gives the card's
    /// address and its ports.
    bool syncCaptureCardNetInfo(uint32_t cameraIp, uint32_t& cardIp, uint32_t& gvcpPort, uint32_t& gvspPort);

    void setAnswerTimeout(uint32_t milliseconds);

private:
    /// The driver's result; the handle is kept when it is 0.
    int32_t open(const std::string& devicePath, uint32_t port);
    template <class Span>
    int32_t transfer(int32_t (GenCp::Engine::*range)(uint64_t, Span), const char* operation, uint64_t address,
                     Span data);
    std::optional<std::string> readText(uint64_t address);
    std::optional<uint32_t> readWord(uint64_t address, const char* name);

    CBoardLink m_link;
    GenCp::RequestIds m_requestIds{0};
    GenCp::Engine m_engine;
    std::atomic<uint32_t> m_answerTimeoutMs = 1000;
};

} // namespace Korva::KRGenTL
