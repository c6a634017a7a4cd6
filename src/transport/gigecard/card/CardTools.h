#pragma once

#include "transport/common/ConnectedPorts.h"

#include <map>
#include <mutex>
#include <optional>

namespace Korva::KRGenTL {

/// The process's knowledge of the capture cards: which card ports are connected, and the address that each camera's
/// card port was given. Any thread may call it; no operation holds both of its locks.
class GigECaptureCardTools : public CConnectedPorts {
public:
    static GigECaptureCardTools& getInstance();

    /// An address for the card port of the camera at `camera` (dotted), host order, in the camera's /24 network: the
    /// same for as long as the camera keeps it, never another camera's, never the camera's own, never .0 or .255.
    /// Nothing when `camera` is no address or its network has no address left.
    std::optional<uint32_t> generateIp(const std::string& camera);
    void releaseIp(const std::string& camera);

private:
    std::mutex m_addressMutex;
    std::map<std::string, uint32_t> m_allocated; ///< by the camera's dotted address
    uint32_t m_draws = 0;
};

} // namespace Korva::KRGenTL
