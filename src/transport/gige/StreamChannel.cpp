/*
 * Opening a channel, or moving it between unicast and multicast, means opening a socket, telling
 * the device where to send, settling the packet size and handing all of it to the stream. open()
 * and setTransmissionType() share these steps in setStreamChannel(), which also binds the filter
 * driver where it is installed. m_changeMutex is held through a whole change, while m_mutex guards
 * just the current stream and transmission setting for a moment, so reading those never waits for
 * the device. m_isSetUp turns true only when every step has succeeded.
 */
#include "transport/gige/StreamChannel.h"

#include "platform/SocketOptions.h"
#include "transport/common/Failure.h"
#include "transport/gev/Bootstrap.h"
#include "transport/gev/PacketSize.h"
#include "transport/gige/FilterBinding.h"
#include "transport/gige/PacketSizeNegotiation.h"

namespace Korva::KRGenTL {
namespace {

/// The socket's buffer is what lets the receive thread be late: 16 MiB last some 15 ms at 10 Gbit/s.
constexpr int receiveBufferBytes = 16 << 20;
// A grant of less than 2 MiB is logged as a warning, and the stream opens all the same.
constexpr size_t leastReceiveBufferBytes = 2 << 20;

// Gives null for a null stream or one of another kind, which the callers test for. The reference
// is added by hand before the pointer is built around the raw one.
CStreamChannel::StreamPtr asChannelStream(const TLStreamPtr& stream)
{
    auto* channelStream = dynamic_cast<IChannelStream*>(stream.get());
    Component::Detail::CComponentHelper::addRef(channelStream);
    return CStreamChannel::StreamPtr(channelStream);
}

bool failToOpen(uint16_t channel, DUzEre::CallSite site = {})
{
    return QX_FAIL_AT(site, TLError::OpenStreamChannel, "open stream channel(%u) failed", channel);
}

/// A short buffer costs packets under load, but is no reason to refuse the stream.
void enlargeReceiveBuffer(const BQX::CSockDgram& socket)
{
    const auto granted = Platform::setReceiveBuffer(socket.GetHandle(), receiveBufferBytes);
    if (!granted) {
        QX_FAIL(TLError::OpenStreamChannel, "set sock option failed");
    } else if (*granted < leastReceiveBufferBytes) {
        QX_LOG_WARN("stream receive buffer is %zu bytes instead of %d; raise net.core.rmem_max", *granted,
                    receiveBufferBytes);
    }
}

// Two unicast settings count as equal whatever their address and port, since unicast goes to the
// endpoint that open() has chosen and not to the one asked for.
bool isSameDestination(const _STRANSMISSION_TYPE& a, const _STRANSMISSION_TYPE& b)
{
    return a.type == b.type &&
           (a.type == _STRANSMISSION_TYPE::unicast || (a.ipAddress == b.ipAddress && a.port == b.port));
}

} // namespace

CStreamChannel::CStreamChannel(CCommandChannel& command, std::shared_ptr<IStreamHost> host, TLInterfacePtr adapter,
                               std::function<void()> onLinkDown)
    : m_command(command), m_host(std::move(host)), m_adapter(std::move(adapter)), m_onLinkDown(std::move(onLinkDown))
{}

CStreamChannel::~CStreamChannel()
{
    if (m_stream)
        m_stream->releaseChannel();
}

bool CStreamChannel::open(const TLStreamPtr& anyStream, uint16_t channel)
{
    const std::lock_guard lock(m_changeMutex);
    const StreamPtr newStream = asChannelStream(anyStream);
    if (!newStream || channel >= Bootstrap::MaxStreamChannels)
        return failToOpen(channel);
    const auto address = adapterIp(channel);
    if (!address)
        return false;

    // The previous stream has to let go if it has the same channel or is the same object.
    if (const StreamPtr previous = stream(); previous && (channel == m_channel || previous == newStream))
        previous->releaseChannel();
    m_channel = channel;
    // Stays false if a step below fails, so that setTransmissionType() does not take the channel
    // for ready.
    m_isSetUp = false;

    const auto socket = std::make_shared<BQX::CSockDgram>();
    // Port 0 lets the system pick a free one, which GetLocalAddr() reads back for the device to be
    // told.
    BQX::CSockAddrIPv4 local(ipTextToHost(*address), 0);
    if (const int result = socket->Open(&local); result != 0)
        return QX_FAIL(TLError::Socket, "open socket error(%d), IP(%s), port(%d)", result, address->c_str(), 0);
    if (socket->GetLocalAddr(&local) != 0) {
        QX_LOG_ERROR("stream[%u] socket GetLocalAddr fail", channel);
        return false;
    }

    // Kept apart from the current setting, so that a later return from multicast finds this
    // endpoint again.
    m_unicast.ipAddress = local.GetIp();
    m_unicast.port = local.GetPort();
    remember(m_unicast);
    return setStreamChannel(newStream, socket, {local.GetIp(), local.GetPort()}, PacketSize::negotiate);
}

void CStreamChannel::close(const TLStreamPtr& anyStream)
{
    const std::lock_guard lock(m_changeMutex);
    const StreamPtr closing = asChannelStream(anyStream);
    if (!closing)
        return;
    closing->releaseChannel();
    // Port 0 closes the channel on the device. Without a connection there is nobody to tell, and
    // the stream is released all the same.
    if (m_command.isConnected() && !m_command.setRegister(Bootstrap::streamChannelPort(closing->getChannel()), 0))
        QX_FAIL(TLError::CloseStreamChannel, "close stream channel failed");
    // Closing a stream that has been replaced leaves the current one in place.
    if (closing == stream())
        replaceStream({});
}

bool CStreamChannel::setTransmissionType(const _STRANSMISSION_TYPE& wanted)
{
    const std::lock_guard lock(m_changeMutex);
    const StreamPtr current = stream();
    if (!current)
        return false;
    if (current->isGrabbing()) {
        QX_LOG_ERROR("device is grabbing!");
        return false;
    }
    QX_LOG_INFO("AccessPermission:[%s], TransmissionType:[%u], IP:[%s], Port:[%u]",
                getAccessPermissionName(m_command.accessPermission()), wanted.type,
                ipHostToText(wanted.ipAddress).c_str(), wanted.port);

    // Read before the switch, since it serves both as the test for no change and as the way back.
    const _STRANSMISSION_TYPE before = transmissionType();
    // The remembered setting alone is not enough: after a failed switch it is still there but not
    // in effect, so asking for it again has to do the work.
    if (m_isSetUp && isSameDestination(wanted, before))
        return true;
    if (wanted.type != _STRANSMISSION_TYPE::unicast && wanted.type != _STRANSMISSION_TYPE::multicast) {
        QX_LOG_ERROR("unknown TransmissionType");
        return false;
    }
    if (switchTo(current, wanted.type == _STRANSMISSION_TYPE::unicast ? m_unicast : wanted))
        return true;
    // Tries to restore the old setting. The answer is false whether or not this works, since the
    // wanted one is not in effect.
    switchTo(current, before);
    return false;
}

bool CStreamChannel::switchTo(const StreamPtr& stream, const _STRANSMISSION_TYPE& setting)
{
    stream->releaseChannel();
    m_isSetUp = false;
    const auto address = adapterIp(m_channel);
    if (!address)
        return false;

    const auto socket = std::make_shared<BQX::CSockDgram>();
    const BQX::CSockAddrIPv4 local(setting.ipAddress, setting.port);
    if (const int result = socket->Open(&local, true, swapWireOrder(ipTextToHost(*address))); result != 0) {
        return QX_FAIL(TLError::Socket, "open socket error(%d), IP(%u), port(%u)", result, setting.ipAddress,
                       setting.port);
    }
    if (!setStreamChannel(stream, socket, {setting.ipAddress, setting.port}, PacketSize::keep))
        return false;
    stream->setMulticastMonitor(m_command.isMonitor());
    // Remembered only on success: if a switch to multicast fails, transmissionType() still gives
    // the setting before it.
    remember(setting);
    return true;
}

bool CStreamChannel::setStreamChannel(const StreamPtr& stream, const Socket& socket, Endpoint destination,
                                      PacketSize packetSize)
{
    enlargeReceiveBuffer(*socket);

    // A monitor takes the stream wherever the controlling host has sent it.
    if (!m_command.isMonitor() &&
        !(m_command.setRegister(Bootstrap::streamChannelDestination(m_channel), destination.address) &&
          m_command.setRegister(Bootstrap::streamChannelPort(m_channel), destination.port)))
        return failToOpen(m_channel);

    // This comes after the registers, because the device can reach the socket that negotiation
    // uses only once it knows the destination.
    const auto size = choosePacketSize(*socket, m_channel, packetSize);
    if (!size)
        return false;
    m_packetSize = *size;

    replaceStream(stream);
    stream->setDeviceObject(m_host, m_adapter);
    stream->setStreamSocket(socket, m_packetSize, m_command.device().address);
    // Without the driver the channel is ready here. With it, a failed binding leaves the new
    // stream in place but not set up, so the next setTransmissionType() goes through every step
    // again.
    m_isSetUp = !m_adapter->isGigEDriverInstalled() || bindFilter(stream, socket, destination.port);
    return m_isSetUp;
}

bool CStreamChannel::bindFilter(const StreamPtr& stream, const Socket& socket, uint16_t port)
{
    Infra::CString mac;
    getTLInterfaceInfoValue(m_adapter, InfoKey::Mac, mac);
    std::shared_ptr<FilterBinding> binding =
        FilterBinding::bind(parseMac(mac.view()).value_or(MacAddress()), port, m_onLinkDown);
    if (!binding) {
        QX_LOG_ERROR("bindFilter error, port : %d.", port);
        return false;
    }
    // The socket's buffer is cut only after the binding has succeeded, since without one the
    // socket would be what delivers the packets.
    stream->setDriverHandle(std::move(binding));
    // The driver takes copies. The socket only holds the port and the group now, and nobody reads what it queues.
    Platform::setReceiveBuffer(socket->GetHandle(), 0);
    return true;
}

std::optional<uint32_t> CStreamChannel::choosePacketSize(BQX::CSockDgram& socket, uint16_t channel,
                                                         PacketSize packetSize)
{
    // Comes before the test for keep, so a monitor reads the size from the device even on a
    // switch: the controlling host may have changed it.
    if (m_command.isMonitor())
        return readPacketSize(m_command, channel);
    if (packetSize == PacketSize::keep)
        return m_packetSize;

    // An adapter of another kind gives no MTU, and negotiation then has to do without it.
    const auto* adapter = dynamic_cast<const CGigeInterface*>(m_adapter.get());
    const auto size = negotiatePacketSize(m_command, socket, channel, adapter ? adapter->getMTU() : std::nullopt);
    if (size) {
        QX_LOG_INFO("negotiatePacketSize %u", *size);
    } else {
        QX_FAIL(TLError::OpenStreamChannel, "negotiatePacketSize error");
        QX_LOG_ERROR("streamIndex:%d, packetSize:%u", channel, DefaultPacketSize);
    }
    return size;
}

// Logs the failure itself, so callers only need to return false.
std::optional<std::string> CStreamChannel::adapterIp(uint16_t channel) const
{
    Infra::CString address;
    if (getTLInterfaceInfoValue(m_adapter, InfoKey::IpAddress, address))
        return address.str();
    failToOpen(channel);
    return std::nullopt;
}

_STRANSMISSION_TYPE CStreamChannel::transmissionType() const
{
    const std::lock_guard lock(m_mutex);
    return m_transmission;
}

void CStreamChannel::remember(const _STRANSMISSION_TYPE& setting)
{
    const std::lock_guard lock(m_mutex);
    m_transmission = setting;
}

CStreamChannel::StreamPtr CStreamChannel::stream() const
{
    // The copy holds a reference of its own, so the stream lives on for the caller even if it is
    // replaced meanwhile.
    const std::lock_guard lock(m_mutex);
    return m_stream;
}

void CStreamChannel::replaceStream(StreamPtr stream)
{
    const std::lock_guard lock(m_mutex);
    // The swap leaves the old stream in the parameter, which is destroyed after the lock guard. If
    // that was the last reference, the stream is torn down without the mutex held.
    m_stream.swap(stream);
}

} // namespace Korva::KRGenTL
