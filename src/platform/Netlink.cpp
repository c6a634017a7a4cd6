#include "platform/Netlink.h"

#include "platform/UniqueFd.h"

#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

namespace Korva::Platform {
namespace {

/// The kernel puts at most 32 KiB of a dump into one datagram.
constexpr size_t largestDatagram = 32 * 1024;

std::span<const uint8_t> afterAligned(std::span<const uint8_t> bytes, size_t length)
{
    return bytes.subspan(std::min<size_t>(NLMSG_ALIGN(length), bytes.size()));
}

[[noreturn]] void fail(int error)
{
    throw std::system_error(error, std::generic_category(), "netlink");
}

UniqueFd requestDump(uint16_t request, uint8_t family)
{
    struct {
        nlmsghdr header;
        rtgenmsg body;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = request;
    message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    message.body.rtgen_family = family;

    UniqueFd socket(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
    if (!socket || ::send(socket.get(), &message, sizeof message, 0) < 0)
        fail(errno);
    return socket;
}

} // namespace

std::span<const uint8_t> NetlinkMessage::findAttribute(size_t headerSize, uint16_t type) const
{
    std::span<const uint8_t> rest = afterAligned(m_payload, headerSize);
    while (const std::optional<rtattr> attribute = as<rtattr>(rest)) {
        if (attribute->rta_len < sizeof(rtattr) || attribute->rta_len > rest.size())
            break;
        if (attribute->rta_type == type)
            return rest.first(attribute->rta_len).subspan(sizeof(rtattr));
        rest = afterAligned(rest, attribute->rta_len);
    }
    return {};
}

std::vector<NetlinkMessage> splitNetlinkMessages(std::span<const uint8_t> datagram)
{
    std::vector<NetlinkMessage> messages;
    while (const std::optional<nlmsghdr> header = NetlinkMessage::as<nlmsghdr>(datagram)) {
        if (header->nlmsg_len < sizeof(nlmsghdr) || header->nlmsg_len > datagram.size())
            break;
        messages.emplace_back(header->nlmsg_type, datagram.first(header->nlmsg_len).subspan(sizeof(nlmsghdr)));
        datagram = afterAligned(datagram, header->nlmsg_len);
    }
    return messages;
}

std::vector<NetlinkMessage> netlinkDump(uint16_t request, uint8_t family)
{
    const UniqueFd socket = requestDump(request, family);
    std::vector<uint8_t> buffer(largestDatagram);
    std::vector<NetlinkMessage> answer;
    for (;;) {
        const ssize_t size = ::recv(socket.get(), buffer.data(), buffer.size(), 0);
        if (size < 0 && errno == EINTR)
            continue;
        if (size < 0)
            fail(errno);
        for (NetlinkMessage& message : splitNetlinkMessages(std::span(buffer).first(size))) {
            if (message.type() == NLMSG_DONE)
                return answer;
            if (message.type() == NLMSG_ERROR)
                fail(-message.header<int>());
            answer.push_back(std::move(message));
        }
    }
}

} // namespace Korva::Platform
