#pragma once

#include "sim/Socket.h"

#include <functional>
#include <string>
#include <vector>

namespace Sim {

/// True in a network namespace that belongs to the process's own user namespace, other than the machine's.
bool inPrivateNamespace();

/// Moves a process that has no other thread yet into a new user and network namespace, as `unshare -Urn` does.
void enterPrivateNamespace();

/// Keeps the ports, in the caller's network namespace and from now on, out of those that the kernel gives a socket that
/// asks for any port; a socket that names one still binds it. A socket that holds one already keeps it. Elsewhere than
/// in a private namespace it throws, as NetworkStack::current() does.
void reservePorts(const std::vector<uint16_t>& ports);

/// A network namespace, and what `ip` and `ethtool` would do in it. Not thread-safe. Failures throw.
class NetworkStack {
public:
    /// The caller's namespace, which must be a private one.
    static NetworkStack current();
    static NetworkStack create();

    /// Runs the function on a thread inside the namespace, and waits for it.
    void run(const std::function<void()>& function) const;

    void addVethPair(const std::string& adapter, const NetworkStack& peerStack, const std::string& peer);
    void removeAdapter(const std::string& adapter);
    void setMtu(const std::string& adapter, unsigned mtu);
    void setUp(const std::string& adapter, bool up);
    /// Whether the adapter is up, has a carrier, and the kernel has noticed both.
    bool isRunning(const std::string& adapter);
    /// Switches every offload whose name in `ethtool -k` is selected.
    void setOffloads(const std::string& adapter, const std::function<bool(const std::string&)>& selects, bool on);
    /// Takes packets from any source, repeats ARP requests soon after a link was down, and keeps IPv6 quiet.
    void setPlainIpv4(const std::string& adapter);

    void addAddress(const std::string& adapter, uint32_t address, uint32_t mask, uint32_t broadcast);
    void removeAddress(const std::string& adapter, uint32_t address);
    void addRoute(const std::string& adapter, uint32_t network, uint32_t mask);

private:
    NetworkStack();

    int indexOf(const std::string& adapter) const;
    void request(uint16_t type, uint16_t flags, const Bytes& body);

    Descriptor m_namespace;
    Descriptor m_netlink;
};

} // namespace Sim
