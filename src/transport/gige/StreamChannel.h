#pragma once

#include "transport/gige/GigeInterface.h"
#include "transport/gige/StreamHost.h"

namespace Korva::KRGenTL {

/// Points a device's stream channel at a socket of this host, and hands that socket to a stream.
/// Any thread may call it; open(), close() and setTransmissionType() wait for each other.
class CStreamChannel {
public:
    using StreamPtr = Component::TComPtr<IChannelStream>;

    /// `onLinkDown` is as for FilterBinding::bind().
    CStreamChannel(CCommandChannel& command, std::shared_ptr<IStreamHost> host, TLInterfacePtr adapter,
                   std::function<void()> onLinkDown);
    ~CStreamChannel();

    bool open(const TLStreamPtr& stream, uint16_t channel);
    void close(const TLStreamPtr& stream);

    /// Moves the open channel between unicast and a multicast group. A failure restores the setting before it.
    bool setTransmissionType(const _STRANSMISSION_TYPE& wanted);
    _STRANSMISSION_TYPE transmissionType() const;

    /// The stream whose channel was opened last; null once it is closed.
    StreamPtr stream() const;

private:
    using Socket = std::shared_ptr<BQX::CSockDgram>;

    enum class PacketSize { negotiate, keep };

    std::optional<std::string> adapterIp(uint16_t channel) const;
    bool switchTo(const StreamPtr& stream, const _STRANSMISSION_TYPE& setting);
    bool setStreamChannel(const StreamPtr& stream, const Socket& socket, Endpoint destination, PacketSize packetSize);
    std::optional<uint32_t> choosePacketSize(BQX::CSockDgram& socket, uint16_t channel, PacketSize packetSize);
    bool bindFilter(const StreamPtr& stream, const Socket& socket, uint16_t port);
    void remember(const _STRANSMISSION_TYPE& setting);
    void replaceStream(StreamPtr stream);

    CCommandChannel& m_command;
    const std::shared_ptr<IStreamHost> m_host;
    const TLInterfacePtr m_adapter;
    const std::function<void()> m_onLinkDown;

    std::mutex m_changeMutex; ///< held through a whole change; guards the four below, and comes before m_mutex
    uint16_t m_channel = 0;
    bool m_isSetUp = false;
    uint32_t m_packetSize = 0;
    _STRANSMISSION_TYPE m_unicast; ///< where the channel was opened, and where it returns to from a group

    mutable std::mutex m_mutex; ///< guards the two below; never held across a call
    StreamPtr m_stream;
    _STRANSMISSION_TYPE m_transmission;
};

} // namespace Korva::KRGenTL
