/*
 * Manages network namespaces through the kernel: netlink requests for adapters, addresses and
 * routes, ioctls for carrier, offloads and indexes, and files under /proc for settings. A
 * NetworkStack holds a descriptor that keeps its namespace alive and a netlink socket opened
 * inside it, so its requests act there whichever thread calls. Work that must itself run in
 * another namespace goes to a short-lived thread, which leaves the caller's namespace unchanged.
 */
#include "sim/NetworkStack.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <linux/ethtool.h>
#include <linux/nsfs.h>
#include <linux/rtnetlink.h>
#include <linux/sockios.h>
#include <linux/veth.h>

#include <bit>
#include <cstring>
#include <exception>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace Sim {

namespace {

// A namespace belongs to a thread, so /proc/self would show the main thread's even from the thread
// that create() starts.
constexpr char OwnNamespace[] = "/proc/thread-self/ns/net";

void runOnThread(const std::function<void()>& function)
{
    // An exception that left the thread would end the process, so it is carried over and thrown
    // again after join().
    std::exception_ptr failure;
    std::thread([&] {
        try {
            function();
        } catch (...) {
            failure = std::current_exception();
        }
    }).join();
    if (failure)
        std::rethrow_exception(failure);
}

bool writeSetting(const std::string& path, const std::string& value)
{
    // The flush makes a refused write show in the stream's state before it is tested.
    return static_cast<bool>(std::ofstream(path) << value << std::flush);
}

void refuseForeignNamespace()
{
    if (!inPrivateNamespace())
        throw std::runtime_error("the simulator runs only in a private user and network namespace (scripts/sandbox)");
}

constexpr const char* ReservedPorts = "/proc/sys/net/ipv4/ip_local_reserved_ports";

/// Whether a list such as "3956,43981-43982" holds the port.
bool holds(const std::string& list, uint16_t port)
{
    std::istringstream ranges(list);
    for (std::string range; std::getline(ranges, range, ',');) {
        const size_t dash = range.find('-');
        // A single port is a range of one: "3956" gives first and last 3956, while "43981-43982"
        // gives both ends, each included.
        const unsigned long first = std::stoul(range.substr(0, dash));
        const unsigned long last = dash == std::string::npos ? first : std::stoul(range.substr(dash + 1));
        if (first <= port && port <= last)
            return true;
    }
    return false;
}

/// The body of a netlink request: a fixed header, then attributes.
class Message {
public:
    Message() = default;

    template <typename Header>
    explicit Message(const Header& header)
    {
        append(&header, sizeof header);
    }

    Message& add(uint16_t type, uint32_t value) { return add(type, &value, sizeof value); }
    Message& add(uint16_t type, const std::string& text) { return add(type, text.c_str(), text.size() + 1); }
    Message& add(uint16_t type, const Message& inner) { return add(type, inner.bytes.data(), inner.bytes.size()); }

    Message& append(const void* data, size_t size)
    {
        const size_t end = bytes.size();
        bytes.resize(end + NLMSG_ALIGN(size));
        std::memcpy(bytes.data() + end, data, size);
        return *this;
    }

    Bytes bytes;

private:
    Message& add(uint16_t type, const void* data, size_t size)
    {
        // The length leaves the padding out: "eth0" with its final null is 5 bytes, so the header
        // says 9 while the attribute takes 12.
        const rtattr header{static_cast<uint16_t>(RTA_LENGTH(size)), type};
        return append(&header, sizeof header).append(data, size);
    }
};

ifreq requestFor(const std::string& adapter)
{
    ifreq request{};
    adapter.copy(request.ifr_name, IFNAMSIZ - 1);
    return request;
}

uint8_t prefixLength(uint32_t mask)
{
    return static_cast<uint8_t>(std::popcount(mask));
}

} // namespace

bool inPrivateNamespace()
{
    uint64_t inside = 0, outside = 0, count = 0;
    // enterPrivateNamespace() maps a single user id, whereas the machine's own namespace maps the
    // whole range.
    if (!(std::ifstream("/proc/self/uid_map") >> inside >> outside >> count) || count != 1)
        return false;

    // The map does not tell whose network this is, so the user namespace that owns it must have
    // the same inode as the process's. If a call fails, the answer is false.
    const Descriptor network(open(OwnNamespace, O_RDONLY | O_CLOEXEC));
    const Descriptor owner(ioctl(network.get(), NS_GET_USERNS));
    struct stat ofOwner = {};
    struct stat ofProcess = {};
    return owner.get() >= 0 && fstat(owner.get(), &ofOwner) == 0 && stat("/proc/self/ns/user", &ofProcess) == 0 &&
           ofOwner.st_ino == ofProcess.st_ino;
}

void enterPrivateNamespace()
{
    // Read before unshare(): until the maps are written, the new namespace shows the overflow ids
    // instead.
    const std::string user = std::to_string(geteuid());
    const std::string group = std::to_string(getegid());
    checked(unshare(CLONE_NEWUSER | CLONE_NEWNET), "cannot make a private user and network namespace");
    // The kernel lets an unprivileged process write gid_map only after setgroups is denied, so the
    // order matters.
    if (!writeSetting("/proc/self/setgroups", "deny") || !writeSetting("/proc/self/uid_map", "0 " + user + " 1") ||
        !writeSetting("/proc/self/gid_map", "0 " + group + " 1"))
        throw std::runtime_error("cannot become root of the private user namespace");
    // A new namespace has its loopback down. current() accepts the namespace only now that uid_map
    // is written.
    NetworkStack::current().setUp("lo", true);
}

void reservePorts(const std::vector<uint16_t>& ports)
{
    refuseForeignNamespace();
    static std::mutex changing;
    // Reading the list and writing it back must be one step, or two threads could lose each
    // other's ports.
    const std::lock_guard lock(changing);
    std::string list;
    std::getline(std::ifstream(ReservedPorts), list);
    std::string more;
    for (const uint16_t port : ports) {
        // The write replaces the whole list, so the old entries go first: "3956" and a new port
        // 5000 make "3956,5000", while an empty list gets no leading comma.
        if (!holds(list, port))
            more += (list.empty() && more.empty() ? "" : ",") + std::to_string(port);
    }
    if (!more.empty() && !writeSetting(ReservedPorts, list + more))
        throw std::runtime_error(std::string("cannot reserve ports in ") + ReservedPorts);
}

NetworkStack::NetworkStack()
    : m_namespace(checked(open(OwnNamespace, O_RDONLY | O_CLOEXEC), OwnNamespace)),
      m_netlink(checked(socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE), "netlink socket"))
{}

NetworkStack NetworkStack::current()
{
    refuseForeignNamespace();
    return {};
}

NetworkStack NetworkStack::create()
{
    std::optional<NetworkStack> stack;
    runOnThread([&] {
        checked(unshare(CLONE_NEWNET), "unshare");
        stack = NetworkStack();
    });
    return std::move(*stack);
}

void NetworkStack::run(const std::function<void()>& function) const
{
    runOnThread([&] {
        checked(setns(m_namespace.get(), CLONE_NEWNET), "setns");
        function();
    });
}

void NetworkStack::addVethPair(const std::string& adapter, const NetworkStack& peerStack, const std::string& peer)
{
    Message farEnd(ifinfomsg{});
    // The far end is created straight in the other namespace, so its name cannot clash with an
    // adapter here.
    farEnd.add(IFLA_IFNAME, peer).add(IFLA_NET_NS_FD, static_cast<uint32_t>(peerStack.m_namespace.get()));
    Message kind;
    kind.add(IFLA_INFO_KIND, "veth").add(IFLA_INFO_DATA, Message().add(VETH_INFO_PEER, farEnd));
    request(RTM_NEWLINK, NLM_F_CREATE | NLM_F_EXCL,
            Message(ifinfomsg{}).add(IFLA_IFNAME, adapter).add(IFLA_LINKINFO, kind).bytes);
}

void NetworkStack::removeAdapter(const std::string& adapter)
{
    request(RTM_DELLINK, 0, Message(ifinfomsg{}).add(IFLA_IFNAME, adapter).bytes);
}

void NetworkStack::setMtu(const std::string& adapter, unsigned mtu)
{
    request(RTM_SETLINK, 0, Message(ifinfomsg{}).add(IFLA_IFNAME, adapter).add(IFLA_MTU, mtu).bytes);
}

void NetworkStack::setUp(const std::string& adapter, bool up)
{
    // ifi_change names the flags to touch, so the adapter's others stay as they are.
    const ifinfomsg header{.ifi_flags = up ? unsigned{IFF_UP} : 0, .ifi_change = IFF_UP};
    request(RTM_SETLINK, 0, Message(header).add(IFLA_IFNAME, adapter).bytes);
}

bool NetworkStack::isRunning(const std::string& adapter)
{
    // Asking for the link makes recent kernels take up a change of carrier now, not up to a second later.
    ethtool_value link{.cmd = ETHTOOL_GLINK};
    ifreq query = requestFor(adapter);
    query.ifr_data = reinterpret_cast<char*>(&link);
    checked(ioctl(m_netlink.get(), SIOCETHTOOL, &query), "ETHTOOL_GLINK");
    // ifr_flags shares a union with ifr_data, so this overwrites the pointer; the name stays, and
    // the first answer is already in link.
    checked(ioctl(m_netlink.get(), SIOCGIFFLAGS, &query), "SIOCGIFFLAGS");
    return link.data != 0 && (query.ifr_flags & IFF_RUNNING) != 0;
}

void NetworkStack::setOffloads(const std::string& adapter, const std::function<bool(const std::string&)>& selects,
                               bool on)
{
    const auto ethtool = [&](std::vector<uint32_t>& command) {
        ifreq query = requestFor(adapter);
        query.ifr_data = reinterpret_cast<char*>(command.data());
        checked(ioctl(m_netlink.get(), SIOCETHTOOL, &query), "SIOCETHTOOL");
    };

    // The words of struct ethtool_gstrings: command, set, count, then the names.
    constexpr size_t MostFeatures = 256;
    std::vector<uint32_t> names{ETHTOOL_GSTRINGS, ETH_SS_FEATURES, 0};
    names.resize(3 + MostFeatures * ETH_GSTRING_LEN / 4);
    ethtool(names);
    const uint32_t count = names[2];

    // The words of struct ethtool_sfeatures: command, count, then pairs of the bits to change and their values.
    const uint32_t pairs = (count + 31) / 32;
    std::vector<uint32_t> change{ETHTOOL_SFEATURES, pairs};
    change.resize(2 + 2 * pairs);
    for (uint32_t i = 0; i < count; ++i) {
        const char* name = reinterpret_cast<const char*>(&names[3]) + i * ETH_GSTRING_LEN;
        if (selects(std::string(name, strnlen(name, ETH_GSTRING_LEN)))) {
            // Feature 40 is bit 8 of the second pair: change[4] marks it as to be changed, and
            // change[5] holds its new value, which stays 0 for off.
            change[2 + i / 32 * 2] |= 1u << i % 32;
            change[3 + i / 32 * 2] |= uint32_t{on} << i % 32;
        }
    }
    ethtool(change);
}

void NetworkStack::setPlainIpv4(const std::string& adapter)
{
    // A container may have /proc/sys read-only; the defaults then serve for all but foreign subnets.
    run([&] {
        // The kernel applies the larger of the two rp_filter values, so both must be 0. The paths
        // lead to the calling thread's namespace, hence run().
        writeSetting("/proc/sys/net/ipv4/conf/all/rp_filter", "0");
        writeSetting("/proc/sys/net/ipv4/conf/" + adapter + "/rp_filter", "0");
        writeSetting("/proc/sys/net/ipv4/neigh/" + adapter + "/retrans_time_ms", "100");
        writeSetting("/proc/sys/net/ipv6/conf/" + adapter + "/disable_ipv6", "1");
    });
}

void NetworkStack::addAddress(const std::string& adapter, uint32_t address, uint32_t mask, uint32_t broadcast)
{
    const ifaddrmsg header{
        .ifa_family = AF_INET, .ifa_prefixlen = prefixLength(mask), .ifa_index = unsigned(indexOf(adapter))};
    request(RTM_NEWADDR, NLM_F_CREATE | NLM_F_REPLACE,
            Message(header).add(IFA_LOCAL, htonl(address)).add(IFA_BROADCAST, htonl(broadcast)).bytes);
}

void NetworkStack::removeAddress(const std::string& adapter, uint32_t address)
{
    const ifaddrmsg header{.ifa_family = AF_INET, .ifa_index = unsigned(indexOf(adapter))};
    request(RTM_DELADDR, 0, Message(header).add(IFA_LOCAL, htonl(address)).bytes);
}

void NetworkStack::addRoute(const std::string& adapter, uint32_t network, uint32_t mask)
{
    const rtmsg header{.rtm_family = AF_INET,
                       .rtm_dst_len = prefixLength(mask),
                       .rtm_table = RT_TABLE_MAIN,
                       .rtm_protocol = RTPROT_STATIC,
                       .rtm_scope = RT_SCOPE_LINK,
                       .rtm_type = RTN_UNICAST};
    // The kernel refuses a destination with bits beyond its prefix, so they are masked off.
    // Network and mask 0 give the default route.
    request(RTM_NEWROUTE, NLM_F_CREATE | NLM_F_REPLACE,
            Message(header).add(RTA_DST, htonl(network & mask)).add(RTA_OIF, unsigned(indexOf(adapter))).bytes);
}

int NetworkStack::indexOf(const std::string& adapter) const
{
    ifreq query = requestFor(adapter);
    checked(ioctl(m_netlink.get(), SIOCGIFINDEX, &query), "SIOCGIFINDEX");
    return query.ifr_ifindex;
}

// Sending and receiving share one socket, so concurrent calls could take each other's answers.
void NetworkStack::request(uint16_t type, uint16_t flags, const Bytes& body)
{
    Message message(nlmsghdr{.nlmsg_len = static_cast<uint32_t>(NLMSG_LENGTH(body.size())),
                             .nlmsg_type = type,
                             .nlmsg_flags = static_cast<uint16_t>(flags | NLM_F_REQUEST | NLM_F_ACK)});
    message.append(body.data(), body.size());
    checked(send(m_netlink.get(), message.bytes.data(), message.bytes.size(), 0), "netlink send");

    // NLM_F_ACK makes the kernel answer success too, with error 0. The rest of a longer answer is
    // cut off with its datagram, so none of it reaches the next request.
    struct {
        nlmsghdr header;
        int error;
    } answer{};
    checked(recv(m_netlink.get(), &answer, sizeof answer, 0), "netlink receive");
    // The failure arrives as a negative number in the answer, not in errno, so it is copied there
    // before checked() sees it.
    errno = -answer.error;
    checked(answer.error, ("netlink request " + std::to_string(type)).c_str());
}

} // namespace Sim
