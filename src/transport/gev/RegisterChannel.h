#pragma once

#include "log/Log.h"
#include "transport/gev/Description.h"

namespace Korva::KRGenTL {

/// The registers and the memory of one device over a GVCP link, and this host's standing with it. Values are in host
/// byte order. A failure is logged and sets the last error, except that a write under Monitor access is refused without
/// a word. Any thread may call it.
class CRegisterChannel {
public:
    explicit CRegisterChannel(IGvcpLink& link) : m_protocol(link) {}
    virtual ~CRegisterChannel() = default;

    /// The ECameraAccessPermission that was asked for at the last connect.
    uint32_t accessPermission() const { return m_accessPermission; }
    void setAccessPermission(uint32_t permission) { m_accessPermission = permission; }
    bool isMonitor() const { return m_accessPermission == accessPermissionMonitor; }

    /// Whether the device is held and answering. setConnected() returns what it was before.
    bool isConnected() const { return m_connected; }
    bool setConnected(bool connected) { return m_connected.exchange(connected); }

    void setAnswerTimeout(std::chrono::milliseconds timeout) { m_protocol.setAnswerTimeout(timeout); }

    bool setRegister(uint32_t address, uint32_t value, bool acknowledge = true);
    bool setRegisterMulti(std::span<const Gvcp::RegisterWrite> writes, bool acknowledge = true,
                          uint16_t* failedIndex = nullptr);

    /// Without a connection only the registers that tell who holds the device can be read.
    std::optional<uint32_t> getRegister(uint32_t address, bool acknowledge = true, const std::stop_token& stop = {});
    /// Needs no connection. Fills as many `values` as there are addresses.
    bool getRegisterMulti(std::span<const uint32_t> addresses, std::span<uint32_t> values, bool acknowledge = true);

    // Both return the bytes moved, which are all of them unless a piece failed.
    size_t readMemory(uint32_t address, MutableBytes data, size_t pieceSize = Gvcp::MaxMemoryPiece);
    size_t writeMemory(uint32_t address, Bytes data, size_t pieceSize = Gvcp::MaxMemoryPiece);

    DescriptionDownload downloadDescription();

    void requestPacketResend(const Gvcp::ResendRequest& request) { m_protocol.sendPacketResend(request); }

    /// A device may take a repeated request id for a retransmission: commands sent by other ways number on.
    uint16_t takeRequestId() { return m_protocol.takeRequestId(); }
    template <class Exchange>
    auto exclusively(Exchange&& exchange)
    {
        return m_protocol.exclusively(std::forward<Exchange>(exchange));
    }

    /// Sends FORCEIP over a link that reaches the device whatever its address.
    bool forceIpAddress(IGvcpLink& broadcast, const MacAddress& mac, const Gvcp::IpSettings& settings);

protected:
    // The lines of failed requests, each of which also sets the last error; a family of devices may word them its own
    // way. `value` is in host byte order; `site` is the request's.
    virtual void reportGetFailure(uint32_t address, Gvcp::Status status, DUzEre::CallSite site);
    virtual void reportGetMultiFailure(std::span<const uint32_t> addresses, Gvcp::Status status, DUzEre::CallSite site);
    virtual void reportSetFailure(uint32_t address, uint32_t value, Gvcp::Status status, DUzEre::CallSite site);
    virtual void reportSetMultiFailure(size_t index, const Gvcp::RegisterWrite& failed, Gvcp::Status status,
                                       DUzEre::CallSite site);
    /// `operation` is "readMemory" or "writeMemory".
    virtual void reportMemoryFailure(const char* operation, uint64_t address, Gvcp::Status status,
                                     DUzEre::CallSite site);
    /// The last error that a status gives.
    static int errorCode(Gvcp::Status status);

private:
    CGigEProtocol m_protocol;
    std::atomic<uint32_t> m_accessPermission = accessPermissionOpen;
    std::atomic<bool> m_connected = false;
};

/// Between a register's value and its bytes as they travel, in either direction.
uint32_t swapWireOrder(uint32_t value);

} // namespace Korva::KRGenTL
