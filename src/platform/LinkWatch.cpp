#include "platform/LinkWatch.h"

#include "platform/Netlink.h"

#include <linux/if.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <cerrno>

namespace Korva::Platform {

LinkWatch::LinkWatch() : m_socket(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE))
{
    const sockaddr_nl groups{.nl_family = AF_NETLINK, .nl_groups = RTMGRP_LINK};
    if (!m_socket || ::bind(fd(), reinterpret_cast<const sockaddr*>(&groups), sizeof groups) != 0)
        throw std::system_error(errno, std::generic_category(), "netlink");
}

std::vector<LinkWatch::Change> LinkWatch::read()
{
    std::vector<uint8_t> datagram(32 * 1024);
    const ssize_t size = ::recv(fd(), datagram.data(), datagram.size(), 0);
    datagram.resize(size > 0 ? static_cast<size_t>(size) : 0);

    std::vector<Change> changes;
    for (const NetlinkMessage& message : splitNetlinkMessages(datagram)) {
        const auto link = message.header<ifinfomsg>();
        // Other families report on the adapter's role, such as its leaving a bridge.
        if ((message.type() == RTM_NEWLINK || message.type() == RTM_DELLINK) && link.ifi_family == AF_UNSPEC)
            changes.push_back({static_cast<unsigned>(link.ifi_index),
                               message.type() == RTM_NEWLINK && (link.ifi_flags & IFF_LOWER_UP) != 0});
    }
    return changes;
}

} // namespace Korva::Platform
