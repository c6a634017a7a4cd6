/*
 * Builds a veth pair between the caller's network namespace and a fresh one, and keeps its state
 * as cable, adapter and addresses change. The constructor creates both ends before it configures
 * them. Later changes take one mutex, since the two stacks are not thread-safe, and a change of
 * link state returns only once both ends show the expected carrier.
 */
#include "sim/Link.h"

#include <stdexcept>
#include <thread>

namespace Sim {

namespace {

const std::string FarAdapter = "eth0";

bool isSegmentationOffload(const std::string& name)
{
    return name.starts_with("tx-tcp") || name == "tx-udp-segmentation" || name == "tx-gso-list";
}

} // namespace

Link::Link(LinkConfig config)
    : m_config(std::move(config)), m_host(NetworkStack::current()), m_far(NetworkStack::create())
{
    m_host.addVethPair(name(), m_far, FarAdapter);
    m_host.setPlainIpv4(name());
    m_far.setPlainIpv4(FarAdapter);
    m_host.setMtu(name(), m_config.mtu);
    m_far.setMtu(FarAdapter, m_config.cameraMtu != 0 ? m_config.cameraMtu : m_config.mtu);

    // veth offers packets to GRO only if the sending end has TCP segmentation off as well.
    m_far.setOffloads(FarAdapter, isSegmentationOffload, false);
    if (m_config.gro)
        m_host.setOffloads(
            name(), [](const std::string& offload) { return offload == "rx-gro"; }, true);

    const uint32_t address = ipv4(hostAddress());
    // Setting the host bits gives the broadcast address: a /24 ends in 255.
    m_host.addAddress(name(), address, ipv4(mask()), address | ~ipv4(mask()));
    m_host.setUp(name(), true);
    m_far.setUp("lo", true);
    // Comes last, since it waits for a carrier, which needs both ends up.
    setCable(true);
}

Link::~Link()
{
    try {
        m_host.removeAdapter(name());
    } catch (const std::exception&) {
        // A test has deleted the adapter itself.
    }
}

void Link::setCable(bool plugged)
{
    const std::lock_guard lock(m_mutex);
    m_far.setUp(FarAdapter, plugged);
    m_plugged = plugged;
    // Taking the far end down drops its routes, so plugging in sets the default route again.
    if (plugged)
        m_far.addRoute(FarAdapter, 0, 0);
    awaitCarrier();
}

void Link::setAdapterUp(bool up)
{
    const std::lock_guard lock(m_mutex);
    m_host.setUp(name(), up);
    m_adapterUp = up;
    awaitCarrier();
}

// Call with m_mutex held. A veth end has a carrier only while both are up, so both must reach the
// same answer; after 20 seconds it throws.
void Link::awaitCarrier()
{
    const bool expected = hasCarrier();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (m_host.isRunning(name()) != expected || m_far.isRunning(FarAdapter) != expected) {
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("the carrier of " + name() + " does not follow");
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void Link::addHostRoute(const std::string& network, const std::string& mask)
{
    const std::lock_guard lock(m_mutex);
    m_host.addRoute(name(), ipv4(network), ipv4(mask));
}

Socket Link::openSocket(const std::string& address, uint16_t port)
{
    // Comes first, so that the far end has the address when the socket is made.
    addAddress(ipv4(address), ipv4(mask()));
    std::optional<Socket> socket;
    runInside([&] { socket.emplace(Endpoint{ipv4(address), port}); });
    return std::move(*socket);
}

void Link::runInside(const std::function<void()>& function) const
{
    m_far.run(function);
}

void Link::addAddress(uint32_t address, uint32_t mask)
{
    const std::lock_guard lock(m_mutex);
    // Each address stands alone, as a /32, so that removing one never takes others of its subnet along.
    if (m_addressUsers[address]++ == 0)
        m_far.addAddress(FarAdapter, address, UINT32_MAX, address | ~mask);
    // The kernel drops the route with the adapter's last address.
    if (m_plugged)
        m_far.addRoute(FarAdapter, 0, 0);
}

void Link::removeAddress(uint32_t address)
{
    const std::lock_guard lock(m_mutex);
    // Two adds need two removes before the address goes; one that was never added makes at()
    // throw.
    if (--m_addressUsers.at(address) == 0)
        m_far.removeAddress(FarAdapter, address);
}

} // namespace Sim
