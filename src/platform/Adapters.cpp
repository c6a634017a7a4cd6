#include "platform/Adapters.h"

#include "platform/Netlink.h"

#include <arpa/inet.h>
#include <linux/rtnetlink.h>
#include <net/if.h>

#include <algorithm>

namespace Korva::Platform {
namespace {

template <typename Header>
std::optional<uint32_t> numberOf(const NetlinkMessage& message, uint16_t attribute)
{
    return NetlinkMessage::as<uint32_t>(message.attribute<Header>(attribute));
}

Adapter* withIndex(std::vector<Adapter>& adapters, unsigned index)
{
    const auto found = std::ranges::find(adapters, index, &Adapter::index);
    return found != adapters.end() ? &*found : nullptr;
}

std::vector<Adapter> readLinks()
{
    std::vector<Adapter> adapters;
    for (const NetlinkMessage& message : netlinkDump(RTM_GETLINK, AF_UNSPEC)) {
        const auto link = message.header<ifinfomsg>();
        if ((link.ifi_flags & IFF_LOOPBACK) != 0)
            continue;
        const auto name = message.attribute<ifinfomsg>(IFLA_IFNAME);
        const auto mac = message.attribute<ifinfomsg>(IFLA_ADDRESS);

        Adapter& adapter = adapters.emplace_back();
        adapter.index = link.ifi_index;
        adapter.name.assign(name.begin(), std::ranges::find(name, 0));
        std::copy_n(mac.begin(), std::min(mac.size(), adapter.mac.size()), adapter.mac.begin());
        adapter.mtu = numberOf<ifinfomsg>(message, IFLA_MTU).value_or(0);
        adapter.isUp = (link.ifi_flags & IFF_UP) != 0;
        const auto carrier = NetlinkMessage::as<uint8_t>(message.attribute<ifinfomsg>(IFLA_CARRIER));
        adapter.hasCarrier = adapter.isUp && carrier.value_or(1) != 0;
    }
    return adapters;
}

void addAddresses(std::vector<Adapter>& adapters)
{
    for (const NetlinkMessage& message : netlinkDump(RTM_GETADDR, AF_INET)) {
        const auto header = message.header<ifaddrmsg>();
        const std::optional<uint32_t> address = numberOf<ifaddrmsg>(message, IFA_LOCAL);
        Adapter* adapter = withIndex(adapters, header.ifa_index);
        if (adapter == nullptr || !address)
            continue;
        const auto mask = static_cast<uint32_t>(0xFFFFFFFF00000000 >> header.ifa_prefixlen);
        adapter->addresses.push_back({ntohl(*address), mask});
    }
}

void addGateways(std::vector<Adapter>& adapters)
{
    for (const NetlinkMessage& message : netlinkDump(RTM_GETROUTE, AF_INET)) {
        const std::optional<uint32_t> gateway = numberOf<rtmsg>(message, RTA_GATEWAY);
        Adapter* adapter = withIndex(adapters, numberOf<rtmsg>(message, RTA_OIF).value_or(0));
        if (adapter != nullptr && gateway && message.header<rtmsg>().rtm_dst_len == 0)
            adapter->gateways.push_back(ntohl(*gateway));
    }
}

} // namespace

std::vector<Adapter> listAdapters(std::error_code& error)
{
    try {
        std::vector<Adapter> adapters = readLinks();
        addAddresses(adapters);
        addGateways(adapters);
        error.clear();
        return adapters;
    } catch (const std::system_error& failure) {
        error = failure.code();
        return {};
    }
}

std::vector<Adapter> listAdapters()
{
    std::error_code ignored;
    return listAdapters(ignored);
}

std::optional<Adapter> findAdapter(uint32_t address)
{
    for (Adapter& adapter : listAdapters()) {
        if (std::ranges::count(adapter.addresses, address, &AdapterAddress::address) > 0)
            return std::move(adapter);
    }
    return std::nullopt;
}

} // namespace Korva::Platform
