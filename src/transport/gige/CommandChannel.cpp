/*
 * Ties a register channel to one device address, and moves it to a new one when FORCEIP gives the
 * device another.
 */
#include "transport/gige/CommandChannel.h"

#include "transport/common/Failure.h"

namespace Korva::KRGenTL {

bool CCommandChannel::open(const std::string& adapterIp, Endpoint device)
{
    m_link.setRemoteAddr(device);
    return m_link.setLocalAddr(adapterIp);
}

bool CCommandChannel::forceIpAddress(const std::string& adapterIp, const MacAddress& mac,
                                     const Gvcp::IpSettings& settings)
{
    CUdpLink broadcast;
    if (!broadcast.setLocalAddrBroadcast(adapterIp))
        return false;
    if (!CRegisterChannel::forceIpAddress(broadcast, mac, settings))
        return false;
    // A failed FORCEIP returns before this, so the old address is kept; the port stays the same.
    m_link.setRemoteAddr({settings.address, device().port});
    return true;
}

} // namespace Korva::KRGenTL
