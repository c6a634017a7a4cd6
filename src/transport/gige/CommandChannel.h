#pragma once

#include "transport/gev/RegisterChannel.h"
#include "transport/gige/UdpLink.h"

namespace Korva::KRGenTL {

/// Holds the socket, so that it exists before the channel that uses it.
struct UdpLinkHolder {
    CUdpLink m_link;
};

/// A device's registers and memory over a socket of its own.
class CCommandChannel final : private UdpLinkHolder, public CRegisterChannel {
public:
    CCommandChannel() : CRegisterChannel(m_link) {}

    /// Before any other call.
    bool open(const std::string& adapterIp, Endpoint device);

    Endpoint device() const { return m_link.remoteAddr(); }
    uint16_t localPort() const { return m_link.localAddr().port; }

    using CRegisterChannel::forceIpAddress;
    /// Broadcasts FORCEIP on the adapter. Once it is acknowledged, this channel talks to the new address.
    bool forceIpAddress(const std::string& adapterIp, const MacAddress& mac, const Gvcp::IpSettings& settings);
};

} // namespace Korva::KRGenTL
