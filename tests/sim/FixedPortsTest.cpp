#include "sim/Camera.h"
#include "sim/Rig.h"
#include "sim/card/Card.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

using namespace Sim;

namespace {

constexpr const char* PortRange = "/proc/sys/net/ipv4/ip_local_port_range";

/// The ports that the kernel gives a socket that asks for any, narrowed to [first, last] while it lives.
class NarrowedPortRange {
public:
    NarrowedPortRange(uint16_t first, uint16_t last)
    {
        std::ifstream(PortRange) >> m_first >> m_last;
        set(first, last);
    }
    ~NarrowedPortRange() { set(m_first, m_last); }

private:
    static void set(unsigned first, unsigned last)
    {
        if (!(std::ofstream(PortRange) << first << ' ' << last << std::flush))
            throw std::runtime_error("cannot set the range of ports");
    }

    unsigned m_first = 0;
    unsigned m_last = 0;
};

} // namespace

// The card binds fixed ports that lie in the kernel's default range for sockets that ask for any port, in the
// namespace that the library's own sockets share. There no such socket may take them, even when the kernel has no
// other port left to give.
TEST(SimFixedPorts, NoSocketThatAsksForAnyPortGetsThemAndTheCardPlugsWhileEveryOtherPortIsHeld)
{
    Rig rig;
    Link& link = rig.addLink();
    for (const uint16_t port : {CardControlPort, CardStreamPort}) {
        SCOPED_TRACE(port);
        const NarrowedPortRange narrowed(port, port + 1);
        std::vector<Socket> held;
        try {
            while (held.size() < 3)
                held.emplace_back(Endpoint{});
        } catch (const std::system_error&) {
            // No port is left.
        }
        for (const Socket& socket : held)
            EXPECT_NE(socket.local().port, port);
        EXPECT_NO_THROW(std::make_shared<Card>(CardConfig{}, std::vector<Link*>{&link}));
    }
}

// A camera's message channel may leave from a fixed port in that range, and its extended control channel, bound before
// it, asks for any port in the same namespace. The one never takes the other's, whichever the kernel would pick first.
TEST(SimFixedPorts, ACamerasOwnSocketsLeaveItsFixedPortToItsMessageChannel)
{
    constexpr uint16_t MessagePort = 37008;
    Rig rig;
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        Link& link = rig.addLink();
        std::optional<NarrowedPortRange> narrowed;
        link.runInside([&] { narrowed.emplace(MessagePort, MessagePort + 3); });
        Camera* camera = nullptr;
        EXPECT_NO_THROW(camera = &rig.addCamera(link, {.messageSourcePort = MessagePort}));
        if (camera)
            rig.removeCamera(*camera);
        link.runInside([&] { narrowed.reset(); });
    }
}
