#include "core/upgrade/TftpTransfer.h"

#include "transport/gev/IpText.h"

namespace Korva::GenICam {

namespace {

namespace Opcode {
constexpr uint16_t ReadRequest = 1;
constexpr uint16_t WriteRequest = 2;
constexpr uint16_t Data = 3;
constexpr uint16_t Acknowledge = 4;
constexpr uint16_t Error = 5;
constexpr uint16_t OptionAcknowledge = 6;
} // namespace Opcode

bool staysInFolder(const std::string& name)
{
    return name != ".." && name.find_first_of("/\\") == std::string::npos;
}

} // namespace

CTftpTransfer::CTftpTransfer(IDataSocket& socket, CUpgradeLog& log, SFirmwareSource source, uint32_t serverIp)
    : m_socket(socket), m_log(log), m_source(std::move(source)), m_serverIp(serverIp)
{}

void CTftpTransfer::handleTftpRequest(Bytes datagram, SUdpEndpoint camera)
{
    ByteReader in(datagram);
    const uint16_t opcode = in.be16();
    const std::string name = in.text(in.remaining());

    m_log.add("receive file request %s from ip = %s.\n", name.c_str(), KRGenTL::ipHostToText(camera.ip).c_str());
    if (opcode != Opcode::ReadRequest) {
        m_log.add("unknown request:%d from client\n", opcode);
        return;
    }
    m_peer = camera;
    startTransfer(name);
}

void CTftpTransfer::onDataSocketInput(Bytes datagram, SUdpEndpoint sender)
{
    if (!m_active || sender != m_peer)
        return;

    ByteReader in(datagram);
    switch (const uint16_t opcode = in.be16()) {
    case Opcode::Acknowledge:
        if (const uint16_t block = in.be16(); !in.overran())
            onAcknowledge(block);
        break;
    case Opcode::WriteRequest:
    case Opcode::Data:
    case Opcode::OptionAcknowledge: break;
    case Opcode::Error:
        m_log.add("device ending send, because of error\n");
        stopTransfer();
        break;
    default:
        m_log.add("case others:%u\n", opcode);
        stopTransfer();
        break;
    }
}

void CTftpTransfer::stopTransfer()
{
    m_active = false;
    m_file.close();
    m_socket.close();
}

void CTftpTransfer::startTransfer(const std::string& name)
{
    stopTransfer();
    if (!m_socket.open({m_serverIp, 0})) {
        m_log.add("fail to open data socket\n");
        return;
    }

    const std::string path = m_source.pathFor(name);
    if (!staysInFolder(name) || !m_file.open(path)) {
        stopTransfer();
        m_log.add("con't open send file %s!\n", path.c_str());
        return;
    }
    m_active = true;
    m_block = 0;
    sendNextBlock();
}

void CTftpTransfer::onAcknowledge(uint16_t block)
{
    if (block != static_cast<uint16_t>(m_block)) {
        if (m_socket.send(m_packet.view(), m_peer) < 1) {
            m_log.add("resend block %d error!\n", block);
            stopTransfer();
        }
    } else if (m_file.isOpen()) {
        sendNextBlock();
    } else {
        m_log.add("file send finish\n");
        stopTransfer();
    }
}

void CTftpTransfer::sendNextBlock()
{
    const std::optional<Bytes> data = m_file.read();
    if (!data) {
        // No short block may follow: the camera would take half a file for the whole.
        m_log.add("read send file fail...\n");
        stopTransfer();
        return;
    }

    ++m_block;
    m_packet.clear();
    m_packet.be16(Opcode::Data).be16(static_cast<uint16_t>(m_block)).bytes(*data);
    m_log.add("sending block %u -> remoteAddr=%x:%u\n", m_block, m_peer.ip, m_peer.port);
    if (m_socket.send(m_packet.view(), m_peer) < 0) {
        m_log.add("socket send error!\n");
        stopTransfer();
    } else if (data->size() < CFirmwareFile::BlockSize) {
        m_log.add("last packet send out\n");
        m_file.close();
    }
}

} // namespace Korva::GenICam
