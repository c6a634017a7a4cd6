#pragma once

#include "core/upgrade/FirmwareFile.h"
#include "core/upgrade/UpgradeLog.h"
#include "foundation/utils/ByteWriter.h"

namespace Korva::GenICam {

struct SUdpEndpoint {
    uint32_t ip = 0; ///< host byte order
    uint16_t port = 0;

    bool operator==(const SUdpEndpoint&) const = default;
};

/// The server's side of TFTP read requests (RFC 1350) from one camera, one transfer at a time. It has no socket, no
/// timer and no lock: each packet from the camera causes at most one in return.
class CTftpTransfer {
public:
    /// The socket from which the blocks are sent. Each transfer opens it anew.
    class IDataSocket {
    public:
        /// False on failure.
        virtual bool open(SUdpEndpoint local) = 0;
        virtual void close() = 0;
        /// The bytes sent; negative on failure.
        virtual int send(Bytes packet, SUdpEndpoint to) = 0;

    protected:
        ~IDataSocket() = default;
    };

    /// `serverIp` is the address of the camera's network adapter.
    CTftpTransfer(IDataSocket& socket, CUpgradeLog& log, SFirmwareSource source, uint32_t serverIp);

    /// A packet that the camera sent to the server's port.
    void handleTftpRequest(Bytes datagram, SUdpEndpoint camera);
    /// A packet that anybody sent to the data socket.
    void onDataSocketInput(Bytes datagram, SUdpEndpoint sender);
    void stopTransfer();

private:
    void startTransfer(const std::string& name);
    void onAcknowledge(uint16_t block);
    void sendNextBlock();

    IDataSocket& m_socket;
    CUpgradeLog& m_log;
    const SFirmwareSource m_source;
    const uint32_t m_serverIp;

    bool m_active = false;
    SUdpEndpoint m_peer;
    CFirmwareFile m_file; ///< closed once the last block is out
    uint32_t m_block = 0;
    ByteWriter m_packet; ///< of m_block, kept for resending
};

} // namespace Korva::GenICam
