#include "transport/gigecard/camera/CardCamDevice.h"

#include "transport/common/Failure.h"
#include "transport/gev/Bootstrap.h"
#include "transport/gev/PacketSize.h"
#include "transport/gigecard/camera/CardCamStream.h"

#include <cstring>

namespace Korva::KRGenTL {
namespace {

constexpr uint32_t GvspConfiguration = 0x0960;
constexpr uint32_t gvspHeaderAllowance = 36;
constexpr uint32_t smallestRewrite = 1024, largestRewrite = 8228, rewriteStep = 512, extendedIdExtra = 12;
constexpr uint32_t udpWaitMs = 500;

SGigECardUdpRequest udpRequest(Bytes payload, uint16_t cardPort, uint16_t cameraPort)
{
    SGigECardUdpRequest request{};
    std::memcpy(request.payload, payload.data(), payload.size());
    request.length = static_cast<uint32_t>(payload.size());
    request.waitMs = udpWaitMs;
    request.cardPort = cardPort;
    request.cameraPort = cameraPort;
    return request;
}

} // namespace

bool CGigECardCamDevice::openStreamChannel(const TLStreamPtr& stream, uint16_t channel)
{
    if (channel >= m_streamChannelCount)
        return QX_FAIL(TLError::OpenStreamChannel, "not support streamIdx=%d", channel);
    auto* cardStream = dynamic_cast<CGigECardCamStream*>(stream.get());
    if (cardStream == nullptr)
        return QX_FAIL(TLError::OpenStreamChannel, "open stream channel(%u) failed", channel);
    {
        const std::lock_guard lock(m_mutex);
        m_stream = stream;
    }
    cardStream->setHost(m_host);

    const CardNetwork card = cardNetwork();
    if (!m_command.setRegister(Bootstrap::streamChannelDestination(channel), card.cardIp))
        return QX_FAIL(TLError::OpenStreamChannel, "open stream channel(%u) failed", channel);
    if (!m_command.setRegister(Bootstrap::streamChannelPort(channel), 0))
        QX_FAIL(TLError::CloseStreamChannel, "close stream channel failed");
    if (!m_command.setRegister(Bootstrap::streamChannelPort(channel), card.gvspPort))
        return QX_FAIL(TLError::OpenStreamChannel, "open stream channel(%u) failed", channel);

    const std::optional<uint32_t> negotiated = negotiatePacketSize(channel);
    {
        const std::lock_guard lock(m_mutex);
        m_packetSize = negotiated.value_or(DefaultPacketSize);
    }
    if (!negotiated) {
        QX_LOG_ERROR("negotiatePacketSize failed, use default size.");
        return false;
    }
    QX_LOG_INFO("open stream channel success. negotiatePacketSize:%u gvspPort:0x%x cardIp:0x%x", *negotiated,
                card.gvspPort, card.cardIp);
    return true;
}

bool CGigECardCamDevice::closeStreamChannel(const TLStreamPtr& stream)
{
    const auto* cardStream = dynamic_cast<CGigECardCamStream*>(stream.get());
    const uint16_t channel = cardStream ? cardStream->getChannel() : 0;
    if (m_command.isConnected() &&
        (m_command.isMonitor() || !m_command.setRegister(Bootstrap::streamChannelPort(channel), 0)))
        QX_FAIL(TLError::CloseStreamChannel, "close stream channel failed");
    const std::lock_guard lock(m_mutex);
    if (m_stream == stream)
        m_stream = {};
    return true;
}

/// The largest test packet that the card receives whole, searched down from the size that the card's discovery
/// record gives. The best size found is written back, where each test left its own size, failed or not; without a
/// test the camera keeps the size it has.
std::optional<uint32_t> CGigECardCamDevice::negotiatePacketSize(uint16_t channel)
{
    const auto sourcePort = m_command.getRegister(Bootstrap::streamChannelSourcePort(channel));
    if (!sourcePort) {
        QX_LOG_WARN("readRegister SCSPXREG + 0x40 failed.");
        return std::nullopt;
    }
    const auto hint =
        static_cast<uint32_t>(std::max(std::atoi(information().value("Negotiate Packet Size").c_str()), 0));
    const CardNetwork card = cardNetwork();
    QX_LOG_INFO("stream sourcePort:%d camera packetsize:%u. PC's gvspSrcPort:%d gvcpSrcPort:%d",
                static_cast<int>(*sourcePort), firstHintedPacketSize(hint), card.gvspPort, card.gvcpPort);
    sendZeroPacket(static_cast<uint16_t>(*sourcePort));

    bool aborted = false;
    bool found = false;
    const std::optional<uint32_t> value = searchHintedPacketSizeRegister(
        hint,
        [&](uint32_t size) {
            return testPacketSize(channel, size, aborted) ? ProbeResult::arrived
                   : aborted                              ? ProbeResult::refused
                                                          : ProbeResult::lost;
        },
        found);
    const uint32_t address = Bootstrap::streamChannelPacketSize(channel);
    if (value && !m_command.setRegister(address, *value))
        QX_LOG_WARN("set packet size register value 0x%x error ", *value);
    const std::optional<uint32_t> readBack = m_command.getRegister(address);
    if (!readBack) {
        QX_LOG_ERROR("get packet size register value 0x%x error", address);
        return std::nullopt;
    }
    const uint32_t size = packetSizeFromRegister(*readBack);
    if (!found)
        QX_LOG_WARN("negotiatePacketSize failed. read pack size is %u", size);
    return size;
}

/// Has the camera fire a test packet at the card, which says how large it arrived.
bool CGigECardCamDevice::testPacketSize(uint16_t channel, uint32_t size, bool& aborted)
{
    ByteWriter command;
    const Gvcp::RegisterWrite write[] = {{Bootstrap::streamChannelPacketSize(channel), testPacketRegister(size)}};
    Gvcp::encodeWriteRegisters(command, m_command.takeRequestId(), write, true);
    const SGigECardUdpRequest request = udpRequest(command.view(), cardNetwork().gvcpPort, Gvcp::Port);
    // The acknowledge comes back on the control link: no other command may be waiting for its own there.
    return m_command.exclusively([&] {
        uint16_t received = 0;
        if (const int32_t result = PCIE_GIGE_negotiatePacketSize(m_link.handle(), &request, &received);
            result != PCIE_GIGE_OK) {
            aborted = true;
            QX_LOG_ERROR("negotiate packet size failed! gvspLength:%u ret:%d", size, result);
            return false;
        }
        QX_LOG_INFO("negotiate packet size ret=[0]. send gvspLength=[%u]. recv pktSize=[%u].", size, received);
        std::array<uint8_t, 1024> answer{};
        if (!m_link.receive(answer, std::chrono::milliseconds(udpWaitMs)))
            QX_LOG_WARN("recv negotiate packet ack failed.");
        return received >= size;
    });
}

/// A firewall that tracks connections lets the stream in once something has gone out to its source.
void CGigECardCamDevice::sendZeroPacket(uint16_t cameraPort)
{
    if (cameraPort == 0)
        return;
    const uint8_t zero[] = {'0'};
    const SGigECardUdpRequest request = udpRequest(zero, cardNetwork().gvspPort, cameraPort);
    m_command.exclusively([&] {
        uint16_t received = 0;
        if (const int32_t result = PCIE_GIGE_negotiatePacketSize(m_link.handle(), &request, &received);
            result != PCIE_GIGE_OK)
            QX_LOG_WARN("sendZeroPacket test packetSize failed. ret:%d", result);
    });
}

/// The card takes payloads of whole 512-byte blocks.
uint32_t CGigECardCamDevice::adjustPacketSize(uint32_t value)
{
    const uint32_t size = value & Bootstrap::PacketSize::SizeMask;
    uint32_t adjusted = ((size - gvspHeaderAllowance) & 0xFFFF) / rewriteStep * rewriteStep;
    if (adjusted < 1536)
        adjusted = smallestRewrite;
    adjusted = std::min(adjusted + gvspHeaderAllowance, largestRewrite);
    if (hasExtendedIds()) {
        adjusted += extendedIdExtra;
        QX_LOG_INFO("Gvsp extendID mode on, new gvspLen:[%d]", adjusted);
    }
    QX_LOG_INFO("Adjust negotiate packet size:%d", adjusted);
    return Bootstrap::PacketSize::DoNotFragment | adjusted;
}

bool CGigECardCamDevice::hasExtendedIds()
{
    const std::optional<uint32_t> configuration = m_command.getRegister(GvspConfiguration);
    if (!configuration)
        QX_LOG_ERROR("Read gvsp extendid mode:[0x%x] failed.", GvspConfiguration);
    return configuration.value_or(0) != 0;
}

/// The stream starts: the packet size in force is written once more, so that it is rewritten as the card needs.
uint32_t CGigECardCamDevice::refreshPacketSize()
{
    const uint32_t address = Bootstrap::streamChannelPacketSize(0);
    if (const std::optional<uint32_t> value = m_command.getRegister(address)) {
        uint32_t length = 4;
        setRegister(address, swapWireOrder(*value), length, true);
    }
    const std::lock_guard lock(m_mutex);
    return m_packetSize;
}

void CGigECardCamDevice::noteSoftwareTrigger()
{
    std::unique_lock lock(m_mutex);
    const TLStreamPtr stream = m_stream;
    lock.unlock();
    if (auto* cardStream = dynamic_cast<CGigECardCamStream*>(stream.get()))
        cardStream->addSoftwareTriggerCount();
}

CGigECardCamDevice::CardNetwork CGigECardCamDevice::cardNetwork() const
{
    const std::lock_guard lock(m_mutex);
    return m_card;
}

bool CGigECardCamDevice::openMessageChannel(uint16_t channel)
{
    if (!isConnected(true)) {
        QX_LOG_ERROR("device is disconnected, open message channel(%u) fail!", channel);
        return false;
    }
    if (!m_hasMessageChannel) {
        QX_LOG_ERROR("Device can not support message channel");
        return false;
    }
    const CardNetwork card = cardNetwork();
    if (m_command.isMonitor() || !m_command.setRegister(Bootstrap::MessageChannelDestination, card.cardIp) ||
        !m_command.setRegister(Bootstrap::MessageChannelPort, card.gvspPort - 2u)) {
        QX_LOG_ERROR("open message channel(%u) failed", channel);
        return false;
    }
    // The card hands on no message, so the thread only waits to be stopped.
    if (m_messageEvent.start([](const std::stop_token& stop) {
            QX_LOG_INFO("create messageEventThread begin.");
            std::mutex idle;
            std::unique_lock lock(idle);
            std::condition_variable_any().wait(lock, stop, [] { return false; });
            QX_LOG_INFO("messageEventThread has been destroyed!");
        }) == CWorker::Start::alreadyRunning)
        QX_LOG_WARN("messageEvent thread exists, do not create new thread!");
    return true;
}

bool CGigECardCamDevice::closeMessageChannel(uint16_t channel)
{
    if (!m_messageEvent.stop())
        QX_LOG_WARN("messageEvent thread is over!");
    if (!m_command.isConnected())
        return true;
    if (m_command.isMonitor() || !m_command.setRegister(Bootstrap::MessageChannelPort, 0))
        return QX_FAIL(TLError::CloseMessageChannel, "close Message Channel(%d) failed", channel);
    return true;
}

} // namespace Korva::KRGenTL
