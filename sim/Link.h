#pragma once

#include "sim/NetworkStack.h"

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace Sim {

struct LinkConfig {
    std::string name = {};        ///< of the host's adapter
    std::string hostAddress = {}; ///< dotted
    std::string mask = "255.255.255.0";
    unsigned mtu = 1500;
    unsigned cameraMtu =
        0;            ///< when not 0, the cameras' end passes no more than this, like a switch without jumbo frames
    bool gro = false; ///< the host's adapter merges packets for sockets with UDP_GRO, as a network card does
};

/// A host adapter and the cable behind it: a veth pair whose far end lies in a network namespace of its own, where
/// the cameras have their sockets. Segmentation offload is off, so packets cross one by one.
class Link {
public:
    explicit Link(LinkConfig config);
    ~Link();

    const std::string& name() const { return m_config.name; }
    const std::string& hostAddress() const { return m_config.hostAddress; }
    const std::string& mask() const { return m_config.mask; }

    /// Pulls the cable or plugs it in again: the host's adapter stays up, and loses or regains its carrier.
    void setCable(bool plugged);

    /// Does what `ip link set NAME down` or `up` does on the host.
    void setAdapterUp(bool up);

    /// False while either of the two has the link down.
    bool hasCarrier() const { return m_plugged && m_adapterUp; }

    /// Gives the host a route to a foreign network through this adapter, as to a camera behind a router.
    void addHostRoute(const std::string& network, const std::string& mask);

    /// A socket of some other machine on this link: a second controlling host, a forger of packets, a TFTP client.
    Socket openSocket(const std::string& address, uint16_t port = 0);

    /// Runs the function on a thread in the far namespace, and waits for it. The sockets that it opens and the
    /// programs that it starts live there; the adapter is called "eth0".
    void runInside(const std::function<void()>& function) const;

    /// Makes the far end answer for an address, or cease to. The calls are counted.
    void addAddress(uint32_t address, uint32_t mask);
    void removeAddress(uint32_t address);

private:
    void awaitCarrier();

    LinkConfig m_config;
    NetworkStack m_host;
    NetworkStack m_far;

    std::mutex m_mutex;
    std::atomic<bool> m_plugged = true;
    std::atomic<bool> m_adapterUp = true;
    std::map<uint32_t, unsigned> m_addressUsers;
};

} // namespace Sim
