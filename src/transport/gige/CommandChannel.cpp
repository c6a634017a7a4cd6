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
    if (const auto result = protocol().forceIpAddress(broadcast, mac, settings); !result) {
        const int code = Gvcp::errorFromStatus(result.status);
        return QX_FAIL(code, "force ip fail, [%s]", Gvcp::errorText(code));
    }
    m_link.setRemoteAddr({settings.address, device().port});
    return true;
}

} // namespace Korva::KRGenTL
